// Timed harness, run in the lab as root (not a test lane):
//
//   flock /tmp/corvanta-lab.lock scripts/lab up
//   flock /tmp/corvanta-lab.lock build/default/bin/bench_vpn_lab
//   flock /tmp/corvanta-lab.lock scripts/lab down
//
// The program's VPN side (the app's controller, the real tunnel plug-in, the
// host's handlers with a fake disconnector) in the client namespace, ten
// rounds with the configuration already loaded (reused within 120 s): the
// tap (connect()) until the state says "connected", against the same tunnel
// brought up by hand (wireguard-go + wg + ip) until its first handshake plus
// the controller's fixed 350 ms before its stage sync; the status snapshot
// and "disconnectOtherVpns" calls as the app saw them; the disconnect until
// the interface is gone. Prints medians.
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "lab_support.h"
#include "program_in_lab.h"

namespace {

using namespace corvanta;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kStageSyncDelayMs = 350;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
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

bool InterfaceExists(const std::string& name) { return ::if_nametoindex(name.c_str()) != 0; }

// The tunnel by hand, from this thread's namespace: until the first handshake.
double ByHand(const std::string& iface, const std::string& config) {
  const std::string setconf = "[Interface]\nPrivateKey = " + Field(config, "PrivateKey") +
                              "\n[Peer]\nPublicKey = " + Field(config, "PublicKey") +
                              "\nEndpoint = " + Field(config, "Endpoint") +
                              "\nAllowedIPs = " + Field(config, "AllowedIPs") +
                              "\nPersistentKeepalive = " + Field(config, "PersistentKeepalive") +
                              "\n";
  const std::string log = "/tmp/corvanta-bench-" + iface + ".log";
  const auto start = Clock::now();
  const pid_t daemon = lab::Spawn({"wireguard-go", "-f", iface}, log);
  while (!std::filesystem::exists("/run/wireguard/" + iface + ".sock") &&
         Clock::now() - start < 5s) {
    std::this_thread::sleep_for(1ms);
  }
  lab::RunCommand({"wg", "setconf", iface, "/dev/stdin"}, setconf);
  lab::RunCommand({"ip", "address", "add", Field(config, "Address"), "dev", iface});
  lab::RunCommand({"ip", "link", "set", "dev", iface, "up"});
  lab::RunCommand({"ip", "route", "add", Field(config, "AllowedIPs"), "dev", iface});
  double took = -1;
  while (Clock::now() - start < 10s) {
    std::istringstream out(lab::RunCommand({"wg", "show", iface, "latest-handshakes"}).output);
    std::string key;
    long long when = 0;
    if (out >> key >> when && when > 0) {
      took = Ms(Clock::now() - start);
      break;
    }
  }
  lab::RunCommand({"ip", "link", "del", "dev", iface});
  lab::Terminate(daemon);
  std::filesystem::remove(log);
  return took;
}

int Count(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace

int main() {
  if (::geteuid() != 0) return std::fprintf(stderr, "needs root and the lab\n"), 2;
  auto env = lab::ReadLabEnv();
  if (env.empty()) return std::fprintf(stderr, "the lab is not up (scripts/lab up)\n"), 2;
  const std::string ns = env.at("CORVANTA_LAB_CLI_NS");
  devserver::DevserverProcess::Options options;
  options.extra_args = {"--lab"};
  devserver::DevserverProcess server(options);  // from the host's namespace
  lab::ScopedNetns in_lab(ns);

  lab::ProgramInLab program(server, {}, "bench-program-device");
  VpnNotifier& vpn = program.vpn();
  if (!lab::ProgramInLab::Await(vpn.loadConfig(false, false)) || !program.state().config) {
    return std::fprintf(stderr, "no configuration\n"), 1;
  }
  const std::string config = program.state().config->config;
  const std::string iface = "cvlab-h" + std::to_string(::getpid() % 10000);

  std::optional<Clock::time_point> connected_at;
  auto watch = vpn.listen([&](const VpnState& s) {
    if (s.stage == "connected" && !connected_at) connected_at = Clock::now();
  });

  std::vector<double> tap, done, by_hand, overhead, overhead_done, before_start, start_ack,
      snapshot, disconnect_others, stop_gone;
  for (int round = 0; round < 10; ++round) {
    // The snapshot cache (1.2 s) has run out by the next round's read.
    lab::ProgramInLab::SpinFor(1300ms);
    const std::size_t calls_before = program.ChannelCalls().size();
    const std::size_t flow_before = program.FlowEvents().size();
    connected_at.reset();
    const auto start = Clock::now();
    auto connect = vpn.connect();
    if (!lab::ProgramInLab::SpinUntil([&] { return connected_at.has_value(); }, 25s)) {
      std::fprintf(stderr, "round %d: not connected (%s)\n", round,
                   program.state().error.value_or("no error").c_str());
      return 1;
    }
    tap.push_back(Ms(*connected_at - start));
    lab::ProgramInLab::Await(connect);
    done.push_back(Ms(Clock::now() - start));
    // The probe ends before the stop, so it never lands on the stop's timing.
    program.WaitForFlow("dns_probe_advisory", 4s, flow_before);
    const auto calls = program.ChannelCalls();
    for (std::size_t i = calls_before; i < calls.size(); ++i) {
      const auto& call = calls[i];
      const double took = Ms(call.answered - call.sent);
      if (call.method == "disconnectOtherVpns") disconnect_others.push_back(took);
      if (call.method == "getVpnStatusSnapshot" || call.method == "isVpnActive") {
        snapshot.push_back(took);
      }
      if (call.method == "start") {
        before_start.push_back(Ms(call.sent - start));
        start_ack.push_back(took);
      }
    }

    const auto stop = Clock::now();
    auto disconnect = vpn.disconnect();
    lab::ProgramInLab::SpinUntil([&] { return !InterfaceExists("wg0"); }, 5s);
    stop_gone.push_back(Ms(Clock::now() - stop));
    lab::ProgramInLab::Await(disconnect);

    by_hand.push_back(ByHand(iface, config));
    if (by_hand.back() < 0)
      return std::fprintf(stderr, "round %d: no handshake by hand\n", round), 1;
    overhead.push_back(tap.back() - by_hand.back() - kStageSyncDelayMs);
    overhead_done.push_back(done.back() - by_hand.back() - kStageSyncDelayMs);
  }
  const auto events = program.FlowEvents();
  std::printf("rounds: 10 (configuration loads: %d, expected 1)\n",
              Count(events, "load_config_start"));
  std::printf("by hand wireguard-go+wg+ip -> handshake:  median %7.1f ms\n", Median(by_hand));
  std::printf("by hand + fixed %3.0f ms:                  median %7.1f ms\n", kStageSyncDelayMs,
              Median(by_hand) + kStageSyncDelayMs);
  std::printf("tap -> state \"connected\":                median %7.1f ms (overhead %+.1f ms)\n",
              Median(tap), Median(overhead));
  std::printf("tap -> connect() done (350 ms + sync):    median %7.1f ms (overhead %+.1f ms)\n",
              Median(done), Median(overhead_done));
  std::printf("  tap -> plug-in \"start\" sent:           median %7.2f ms\n", Median(before_start));
  std::printf("  plug-in \"start\" -> acknowledged:       median %7.1f ms\n", Median(start_ack));
  std::printf("  status snapshot call (app's view):      median %7.2f ms (%zu calls)\n",
              Median(snapshot), snapshot.size());
  std::printf("  disconnectOtherVpns call (fake host):   median %7.2f ms (%zu calls)\n",
              Median(disconnect_others), disconnect_others.size());
  std::printf("disconnect -> interface gone:             median %7.1f ms\n", Median(stop_gone));
  return 0;
}
