// The lab as a client sees it: the stand-in reachable from the client
// namespace, and a WireGuard tunnel made with only `ip` and `wg` (over
// wireguard-go) that handshakes with the lab server and carries a DNS answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "api_client.h"
#include "lab_support.h"

namespace corvanta::lab {
namespace {

using devserver::ApiClient;
using devserver::DevserverProcess;
using devserver::Json;

// Collects the "key = value" lines of one section. The split is at the first " = " with its
// spaces, so the "=" padding that ends a Base64 key stays in the value. A repeated key keeps its
// last value, and a missing section gives an empty map.
std::map<std::string, std::string> ReadSection(const std::string& config, const std::string& name) {
  std::map<std::string, std::string> out;
  std::istringstream lines(config);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    // A line that starts with a bracket switches collection on or off, so the next header ends the
    // wanted section.
    if (!line.empty() && line[0] == '[') inside = line == "[" + name + "]";
    const auto eq = line.find(" = ");
    if (inside && eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return out;
}

// Turns a list such as "a, b" into "a,b", which wg takes as a single argument and the route loop
// can split at commas.
std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// SetUp reads the lab's names and starts a server with --lab. client_pid_ stays at -1 unless a
// test starts wireguard-go, and TearDown uses that to decide whether there is a tunnel to take
// down and check.
class LabSmokeTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but GoogleTest still calls TearDown, which therefore
  // has to cope with a null server_ and no client.
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "the lab tests need root";
    env_ = ReadLabEnv();
    ASSERT_FALSE(env_.empty()) << "the lab is not up: run scripts/lab up first "
                                  "(scripts/test does it around the e2e lane)";
    cli_ = env_.at("CORVANTA_LAB_CLI_NS");
    srv_ = env_.at("CORVANTA_LAB_SRV_NS");
    DevserverProcess::Options options;
    options.extra_args = {"--lab"};
    server_ = std::make_unique<DevserverProcess>(options);
  }

  void TearDown() override {
    if (client_pid_ > 0) {
      EXPECT_TRUE(Terminate(client_pid_));
      // wireguard-go takes its interface and socket with it.
      EXPECT_NE(RunCommand({"ip", "-n", cli_, "link", "show", iface_}).exit_code, 0);
      EXPECT_FALSE(std::filesystem::exists("/run/wireguard/" + iface_ + ".sock"));
    }
    server_.reset();
    // remove does not fail on a missing file, so tests that never started a client pass through
    // here too.
    std::filesystem::remove(log_);
  }

  // Bootstraps a device over the lab network and gives its token.
  std::string BootstrapFromClientNamespace() {
    const std::string address = env_.at("CORVANTA_LAB_SERVICE_ADDRESS");
    return InNetns(cli_, [&] { return ApiClient(*server_, address).Bootstrap("lab-device"); });
  }

  std::map<std::string, std::string> env_;
  std::string cli_, srv_;
  std::unique_ptr<DevserverProcess> server_;
  pid_t client_pid_ = -1;
  // Linux limits interface names to 15 characters; the prefix of 7 plus at most 5 digits gives 12.
  // PID 1234567 yields cvlab-t34567.
  std::string iface_ = "cvlab-t" + std::to_string(::getpid() % 100000);
  // Built from iface_, so it must stay declared after it.
  std::string log_ = "/tmp/corvanta-lab-" + iface_ + ".log";
};

TEST_F(LabSmokeTest, ServiceIsReachableFromTheClientNamespaceWithoutADefaultRoute) {
  // With no default route, the requests below can succeed only over routes the lab itself set up.
  EXPECT_EQ(RunCommand({"ip", "-n", cli_, "route", "show", "default"}).output, "");
  const std::string token = BootstrapFromClientNamespace();
  ASSERT_FALSE(token.empty());
  // "localhost" inside the client namespace is the same service, so a
  // default development build works there unchanged.
  const int status =
      InNetns(cli_, [&] { return ApiClient(*server_, "localhost").Get("/api/me", token).status; });
  EXPECT_EQ(status, 200);
}

TEST_F(LabSmokeTest, TunnelHandshakesAndResolvesThroughTheLabDns) {
  const std::string token = BootstrapFromClientNamespace();
  const std::string address = env_.at("CORVANTA_LAB_SERVICE_ADDRESS");
  // The lambda returns the JSON value by copy, so it outlives the temporary client and reply.
  const std::string config = InNetns(cli_, [&] {
    return ApiClient(*server_, address).Get("/api/wireguard/config", token).json()["config"];
  });
  auto iface = ReadSection(config, "Interface");
  auto peer = ReadSection(config, "Peer");
  ASSERT_FALSE(iface["PrivateKey"].empty()) << config;

  // -f keeps wireguard-go in the foreground and ip netns exec replaces itself with it, so this PID
  // is the daemon's own. Storing it in the member lets TearDown stop it even when an assertion
  // below ends the test.
  client_pid_ = Spawn({"ip", "netns", "exec", cli_, "wireguard-go", "-f", iface_}, log_);
  const std::string socket = "/run/wireguard/" + iface_ + ".sock";
  // Waits up to 100 times 50 ms, five seconds, for the control socket that wg needs.
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(socket)) << "wireguard-go did not start";

  const std::string allowed = WithoutBlanks(peer["AllowedIPs"]);
  // The private key goes through stdin, never onto a command line.
  const RunResult set =
      RunCommand({"ip", "netns", "exec", cli_, "wg", "set", iface_, "private-key", "/dev/stdin",
                  "peer", peer["PublicKey"], "endpoint", peer["Endpoint"], "allowed-ips", allowed,
                  "persistent-keepalive", "25"},
                 iface["PrivateKey"] + "\n");
  ASSERT_EQ(set.exit_code, 0) << set.output;
  ASSERT_EQ(
      RunCommand({"ip", "-n", cli_, "address", "add", iface["Address"], "dev", iface_}).exit_code,
      0);
  // The link must be up before the routes are added, because the kernel refuses routes through an
  // interface that is down.
  ASSERT_EQ(RunCommand({"ip", "-n", cli_, "link", "set", iface_, "up"}).exit_code, 0);
  std::istringstream nets(allowed);
  std::string net;
  // wg set tells the tunnel which addresses belong to the peer but adds no kernel routes, so each
  // allowed network gets one here.
  while (std::getline(nets, net, ',')) {
    const RunResult route = RunCommand({"ip", "-n", cli_, "route", "add", net, "dev", iface_});
    ASSERT_EQ(route.exit_code, 0) << route.output;
  }

  // The first query also starts the handshake; give it a few tries.
  const std::string dns = iface["DNS"];
  const std::string name = env_.at("CORVANTA_LAB_SERVICE_NAME");
  std::optional<std::vector<std::string>> answers;
  for (int attempt = 0; attempt < 5 && !answers; ++attempt) {
    answers = InNetns(cli_, [&] { return QueryA(dns, name, 1000); });
  }
  // This checks that a reply came at all; a reply without addresses passes here and fails the
  // comparison below.
  ASSERT_TRUE(answers) << "no DNS answer from " << dns << " through the tunnel";
  EXPECT_EQ(*answers, std::vector<std::string>{address});

  const RunResult shake =
      RunCommand({"ip", "netns", "exec", cli_, "wg", "show", iface_, "latest-handshakes"});
  std::istringstream fields(shake.output);
  std::string key;
  long long when = 0;
  // wg prints the peer's key and the Unix time of its last handshake, which is 0 while there has
  // been none.
  fields >> key >> when;
  EXPECT_EQ(key, peer["PublicKey"]);
  EXPECT_GT(when, 0) << shake.output;

  // Deleting the account takes the device's key off the lab server.
  const std::string my_key = server_->State()["devices"][0]["public_key"];
  const std::string server_if = env_.at("CORVANTA_LAB_WG_INTERFACE");
  // Asks the lab server afresh on each call. The key must be seen before the deletion, or its
  // absence afterwards would prove nothing.
  auto peers = [&] {
    return RunCommand({"ip", "netns", "exec", srv_, "wg", "show", server_if, "peers"}).output;
  };
  EXPECT_NE(peers().find(my_key), std::string::npos);
  EXPECT_EQ(
      InNetns(cli_,
              [&] { return ApiClient(*server_, address).Delete("/api/me/account", token).status; }),
      200);
  EXPECT_EQ(peers().find(my_key), std::string::npos);
}

}  // namespace
}  // namespace corvanta::lab
