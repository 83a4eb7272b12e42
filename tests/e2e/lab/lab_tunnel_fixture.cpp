/*
 * Gives tunnel tests a running server and a view of what a client leaves behind in the lab. SetUp
 * reads the lab's description and starts the server, and the other helpers depend on the names it
 * stores. Device configs are fetched from inside the client namespace, while links, routes, rules
 * and daemons are inspected by running ip and wg. Tests may take the server's WireGuard interface
 * down, and TearDown raises it again.
 */
#include "lab_tunnel_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "api_client.h"

namespace corvanta::lab {

// GTEST_SKIP returns from SetUp and skips the test body, but TearDown still runs, so server_ may
// be null there.
void LabTunnelTest::SetUp() {
  if (::geteuid() != 0) GTEST_SKIP() << "the lab tests need root (network namespaces)";
  if (!std::filesystem::exists("/dev/net/tun")) GTEST_SKIP() << "no /dev/net/tun";
  env_ = ReadLabEnv();
  if (env_.empty()) {
    GTEST_SKIP() << "the lab is not up: run `flock /tmp/corvanta-lab.lock scripts/lab up` "
                    "(scripts/test does it around the e2e lane)";
  }
  cli_ = env_.at("CORVANTA_LAB_CLI_NS");
  srv_ = env_.at("CORVANTA_LAB_SRV_NS");
  devserver::DevserverProcess::Options options;
  options.extra_args = {"--lab"};
  server_ = std::make_unique<devserver::DevserverProcess>(options);
}

void LabTunnelTest::TearDown() {
  // The interface belongs to the lab and not to this server process, so left down it would break
  // the tests that follow.
  if (server_down_) ServerWireguard(true);
  server_.reset();
}

// Bootstraps first, because the config request needs the token. A reply without "config" gives an
// empty string.
DeviceConfig LabTunnelTest::FetchConfig(const std::string& device_id) {
  const std::string address = env_.at("CORVANTA_LAB_SERVICE_ADDRESS");
  DeviceConfig device;
  device.token =
      InNetns(cli_, [&] { return devserver::ApiClient(*server_, address).Bootstrap(device_id); });
  const auto json = InNetns(cli_, [&] {
    return devserver::ApiClient(*server_, address)
        .Get("/api/wireguard/config", device.token)
        .json();
  });
  device.config = json.value("config", "");
  const std::string endpoint = env_.at("CORVANTA_LAB_WG_ENDPOINT");
  device.server_address = endpoint.substr(0, endpoint.rfind(':'));
  return device;
}

// Gives one line of text for each trace found; an empty list means the checks found none.
std::vector<std::string> LabTunnelTest::Leftovers(const std::string& iface, uint32_t table) {
  std::vector<std::string> left;
  if (RunCommand({"ip", "-n", cli_, "link", "show", "dev", iface}).exit_code == 0) {
    left.push_back("interface " + iface);
  }
  const std::string routes = RunCommand({"ip", "-n", cli_, "route", "show", "dev", iface}).output;
  // Output includes stderr, so for a missing interface it holds an error message. Looking for
  // "via" or "scope" tells real routes from that text.
  if (routes.find("via") != std::string::npos || routes.find("scope") != std::string::npos) {
    left.push_back("routes: " + routes);
  }
  for (const char* family : {"-4", "-6"}) {
    const std::string t = std::to_string(table);
    const std::string rules =
        RunCommand({"ip", "-n", cli_, family, "rule", "show", "table", t}).output;
    // A suppress_prefixlength rule points at the main table, so listing the client's own table
    // would miss it.
    const std::string main_rules =
        RunCommand({"ip", "-n", cli_, family, "rule", "show", "table", "main"}).output;
    if (!rules.empty()) left.push_back(std::string("rules ") + family + ": " + rules);
    if (main_rules.find("suppress_prefixlength") != std::string::npos) {
      left.push_back(std::string("suppress rule ") + family);
    }
  }
  for (pid_t pid : ClientDaemons()) left.push_back("wireguard-go pid " + std::to_string(pid));
  if (std::filesystem::exists("/run/wireguard/" + iface + ".sock")) {
    left.push_back("socket /run/wireguard/" + iface + ".sock");
  }
  return left;
}

std::vector<pid_t> LabTunnelTest::ClientDaemons() {
  std::vector<pid_t> pids;
  std::istringstream lines(RunCommand({"ip", "netns", "pids", cli_}).output);
  pid_t pid;
  while (lines >> pid) {
    std::error_code error;
    // The exe link names the program actually running. The error_code form is used because a
    // process may exit between the listing and this read.
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error && exe.filename() == "wireguard-go") pids.push_back(pid);
  }
  return pids;
}

void LabTunnelTest::ServerWireguard(bool up) {
  const RunResult r = RunCommand({"ip", "-n", srv_, "link", "set", "dev",
                                  env_.at("CORVANTA_LAB_WG_INTERFACE"), up ? "up" : "down"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Set even if the command failed, so after a request to go down TearDown raises the interface in
  // either case.
  server_down_ = !up;
}

// Gives Unix seconds, or 0 when there was no handshake or the output holds no number in second
// place, as with an error message.
long long LabTunnelTest::LatestHandshake(const std::string& iface) {
  std::istringstream fields(
      RunCommand({"ip", "netns", "exec", cli_, "wg", "show", iface, "latest-handshakes"}).output);
  std::string key;
  long long when = 0;
  fields >> key >> when;
  return when;
}

// The prefix and up to four digits take 10 of the 15 characters Linux allows, which leaves 5 for
// the tag.
std::string LabTunnelTest::InterfaceName(const std::string& tag) {
  return "cvlab-" + tag + std::to_string(::getpid() % 10000);
}

}  // namespace corvanta::lab
