// Timed harness, run in the lab as root (not a test lane):
//
//   flock /tmp/corvanta-lab.lock scripts/lab up
//   flock /tmp/corvanta-lab.lock build/default/bin/bench_wireguard_tunnel
//   flock /tmp/corvanta-lab.lock scripts/lab down
//
// Ten rounds, each with the same device and server: the plug-in's "start"
// until its "connected" event, against the same tunnel brought up by hand
// (wireguard-go + wg + ip) until its first handshake; then the plug-in's
// "stop" until the interface is gone. Prints medians and the ratio.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "api_client.h"
#include "corvanta/channels/wireguard_tunnel.h"
#include "lab_support.h"
#include "plugin_in_netns.h"

namespace {

using namespace corvanta;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Field(const std::string& config, const std::string& key) {
  std::istringstream lines(config);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
  }
  return {};
}

// The tunnel by hand, as its own tools do it: until the first handshake.
double ByHand(const std::string& ns, const std::string& iface, const std::string& config) {
  auto in_ns = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"ip", "netns", "exec", ns});
    return lab::RunCommand(args, input);
  };
  const std::string setconf = "[Interface]\nPrivateKey = " + Field(config, "PrivateKey") +
                              "\n[Peer]\nPublicKey = " + Field(config, "PublicKey") +
                              "\nEndpoint = " + Field(config, "Endpoint") +
                              "\nAllowedIPs = " + Field(config, "AllowedIPs") +
                              "\nPersistentKeepalive = " + Field(config, "PersistentKeepalive") +
                              "\n";
  const std::string log = "/tmp/corvanta-bench-" + iface + ".log";
  const auto start = Clock::now();
  const pid_t daemon = lab::Spawn({"ip", "netns", "exec", ns, "wireguard-go", "-f", iface}, log);
  while (!std::filesystem::exists("/run/wireguard/" + iface + ".sock"))
    std::this_thread::sleep_for(1ms);
  in_ns({"wg", "setconf", iface, "/dev/stdin"}, setconf);
  in_ns({"ip", "address", "add", Field(config, "Address"), "dev", iface});
  in_ns({"ip", "link", "set", "dev", iface, "up"});
  in_ns({"ip", "route", "add", Field(config, "AllowedIPs"), "dev", iface});
  double took = -1;
  while (Clock::now() - start < 10s) {
    std::istringstream out(in_ns({"wg", "show", iface, "latest-handshakes"}).output);
    std::string key;
    long long when = 0;
    if (out >> key >> when && when > 0) {
      took = Ms(Clock::now() - start);
      break;
    }
  }
  lab::RunCommand({"ip", "-n", ns, "link", "del", "dev", iface});
  lab::Terminate(daemon);
  std::filesystem::remove(log);
  return took;
}

}  // namespace

int main() {
  namespace contract = channels::wireguard_tunnel;
  if (::geteuid() != 0) return std::fprintf(stderr, "needs root and the lab\n"), 2;
  auto env = lab::ReadLabEnv();
  if (env.empty()) return std::fprintf(stderr, "the lab is not up (scripts/lab up)\n"), 2;
  const std::string ns = env.at("CORVANTA_LAB_CLI_NS");
  const std::string address = env.at("CORVANTA_LAB_SERVICE_ADDRESS");
  devserver::DevserverProcess::Options options;
  options.extra_args = {"--lab"};
  devserver::DevserverProcess server(options);
  const std::string token = lab::InNetns(
      ns, [&] { return devserver::ApiClient(server, address).Bootstrap("bench-device"); });
  const std::string config = lab::InNetns(ns, [&] {
                               return devserver::ApiClient(server, address)
                                   .Get("/api/wireguard/config", token)
                                   .json()["config"];
                             }).get<std::string>();
  const std::string endpoint = env.at("CORVANTA_LAB_WG_ENDPOINT");
  const std::string server_address = endpoint.substr(0, endpoint.rfind(':'));
  const std::string iface = "cvlab-b" + std::to_string(::getpid() % 10000);

  lab::PluginInNetns plugin(ns, {});
  if (plugin.Initialize(iface).kind != engine::MethodResponse::Kind::kSuccess) return 1;
  std::vector<double> ack, connected, by_hand, stop_gone;
  for (int round = 0; round < 10; ++round) {
    const std::size_t seen = plugin.Events().size();
    const auto start = Clock::now();
    auto r = plugin.Start(server_address, config);
    const auto acked = Clock::now();
    if (r.kind != engine::MethodResponse::Kind::kSuccess ||
        !plugin.WaitForStage("connected", 10s, seen)) {
      std::fprintf(stderr, "round %d: no connection (%s %s)\n", round, r.code.c_str(),
                   r.message.c_str());
      return 1;
    }
    Clock::time_point at;
    for (const auto& e : plugin.Events()) {
      if (e.stage == "connected") at = e.at;
    }
    ack.push_back(Ms(acked - start));
    connected.push_back(Ms(at - start));
    const auto stop = Clock::now();
    plugin.Call(std::string(contract::kStop));
    while (lab::RunCommand({"ip", "-n", ns, "link", "show", "dev", iface}).exit_code == 0) {
      std::this_thread::sleep_for(1ms);
    }
    stop_gone.push_back(Ms(Clock::now() - stop));
    by_hand.push_back(ByHand(ns, iface, config));
    if (by_hand.back() < 0)
      return std::fprintf(stderr, "round %d: no handshake by hand\n", round), 1;
  }
  const double plugin_ms = Median(connected), hand_ms = Median(by_hand);
  std::printf("rounds: 10\n");
  std::printf("plug-in start acknowledged:         median %7.1f ms\n", Median(ack));
  std::printf("plug-in start -> connected event:   median %7.1f ms\n", plugin_ms);
  std::printf("by hand wireguard-go+wg+ip -> handshake: median %7.1f ms\n", hand_ms);
  std::printf("ratio plug-in / by hand:            %7.2f (overhead %+.1f ms)\n",
              plugin_ms / hand_ms, plugin_ms - hand_ms);
  std::printf("plug-in stop -> interface gone:     median %7.1f ms\n", Median(stop_gone));
  // The backend's own account of its bring-up (before the first look).
  std::vector<double> setup;
  for (const std::string& line : plugin.Log()) {
    const auto at = line.find(" set up in ");
    if (at != std::string::npos) setup.push_back(std::atof(line.c_str() + at + 11));
  }
  if (!setup.empty())
    std::printf("backend bring-up (its log):         median %7.1f ms\n", Median(setup));
  return 0;
}
