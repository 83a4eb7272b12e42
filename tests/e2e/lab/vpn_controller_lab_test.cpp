// The program's VPN controller, the real tunnel plug-in and the host's
// handlers in the lab's client namespace, against the stand-in in lab mode:
// a connect through a real tunnel with its whole flow log and the DNS probe
// answered by the lab's DNS server, a user disconnect, the server going
// away and coming back, a killed wireguard-go, and a crashed run's leftover.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "lab_tunnel_fixture.h"
#include "program_in_lab.h"

namespace corvanta::lab {
namespace {

using plugins::wireguard::LinuxTunnelOptions;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The controller always names its tunnel so.
constexpr const char* kInterface = "wg0";

class VpnControllerLabTest : public LabTunnelTest {
 protected:
  void SetUp() override {
    LabTunnelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The stand-in runs (started above, from the host's namespace); from
    // here on this thread, and so the whole program, lives in the lab.
    netns_ = std::make_unique<ScopedNetns>(cli_);
  }
  void TearDown() override {
    program_.reset();
    netns_.reset();
    LabTunnelTest::TearDown();
  }

  ProgramInLab& Start(LinuxTunnelOptions options = {}) {
    program_ = std::make_unique<ProgramInLab>(*server_, options);
    return *program_;
  }

  // Connects and waits until the plug-in's handshake made it "connected".
  void Connect() {
    ASSERT_TRUE(ProgramInLab::Await(program_->vpn().connect())) << Trace();
    ASSERT_TRUE(ProgramInLab::SpinUntil([&] { return program_->state().stage == "connected"; }, 5s))
        << Trace();
    EXPECT_FALSE(program_->state().processing);
    EXPECT_FALSE(program_->state().error) << *program_->state().error;
  }

  void Disconnect() {
    ASSERT_TRUE(ProgramInLab::Await(program_->vpn().disconnect())) << Trace();
    EXPECT_EQ(program_->state().stage, "disconnected");
    EXPECT_FALSE(program_->state().processing);
    EXPECT_FALSE(program_->state().error);
  }

  // The connect's own steps, without the stage lines that the plug-in's
  // events interleave wherever they arrive.
  std::vector<std::string> Steps(std::size_t skip = 0) const {
    std::vector<std::string> steps;
    const auto events = program_->FlowEvents();
    for (std::size_t i = skip; i < events.size(); ++i) {
      if (events[i] != "stage_snapshot" && events[i] != "stage_applied") steps.push_back(events[i]);
    }
    return steps;
  }
  Json Flow(const std::string& event) const {
    for (const auto& line : program_->log().Flow()) {
      if (line.message == event) return line.extra;
    }
    return nullptr;
  }
  std::string Trace() const {
    return "\nflow: " + ::testing::PrintToString(program_->FlowEvents()) +
           "\nplug-in: " + ::testing::PrintToString(program_->PluginLog());
  }

  std::unique_ptr<ScopedNetns> netns_;
  std::unique_ptr<ProgramInLab> program_;
};

TEST_F(VpnControllerLabTest, ConnectsThroughTheTunnelProbesTheLabDnsAndDisconnectsClean) {
  ProgramInLab& program = Start();
  Connect();
  EXPECT_GT(LatestHandshake(kInterface), 0);
  ASSERT_TRUE(program.WaitForFlow("dns_probe_advisory", 4s)) << Trace();

  const std::vector<std::string> connect_steps = {"connect_start",
                                                  "load_config_start",
                                                  "load_config_received",
                                                  "initialize_start",
                                                  "initialize_success",
                                                  "load_config_success",
                                                  "connect_preflight",
                                                  "windows_disconnect_other_vpns",
                                                  "connect_candidate_start",
                                                  "connect_wireguard_start",
                                                  "connect_wireguard_started",
                                                  "sync_stage_start",
                                                  "sync_stage_success",
                                                  "connect_candidate_success",
                                                  "connect_success",
                                                  "dns_probe_advisory"};
  EXPECT_THAT(Steps(), ElementsAreArray(connect_steps)) << Trace();
  for (const auto& line : program.log().Flow()) {
    std::vector<std::string> first;
    for (auto it = line.extra.begin(); it != line.extra.end() && first.size() < 3; ++it) {
      first.push_back(it.key());
    }
    EXPECT_THAT(first, ElementsAreArray({"stage", "initialized", "hasConfig"})) << line.message;
  }
  const std::string endpoint = env_.at("CORVANTA_LAB_WG_ENDPOINT");
  EXPECT_EQ(Flow("connect_candidate_start")["serverAddress"], endpoint);
  EXPECT_EQ(Flow("windows_disconnect_other_vpns")["success"], true);
  EXPECT_EQ(Flow("dns_probe_advisory"), (Json{{"stage", "connected"},
                                              {"initialized", true},
                                              {"hasConfig", true},
                                              {"serverId", "legacy"},
                                              {"reachable", true}}));
  EXPECT_EQ(Flow("dns_probe_failed"), nullptr);
  EXPECT_EQ(program.host().disconnector.calls, 1);
  EXPECT_TRUE(ProgramInLab::SpinUntil([&] { return program.host().vpn_on; }, 1s))
      << "the tray was told";

  Disconnect();
  EXPECT_THAT(Leftovers(kInterface), IsEmpty());
  EXPECT_TRUE(ProgramInLab::SpinUntil([&] { return !program.host().vpn_on; }, 1s));
  const auto steps = Steps();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "disconnect_success"), 1) << Trace();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "auto_reconnect_scheduled"), 0) << Trace();
}

// The dead-tunnel threshold is lowered so the drop shows within seconds;
// after the reconnect the test disconnects before it could end the tunnel.
TEST_F(VpnControllerLabTest, ServerGoingAwayReconnectsWhenItReturns) {
  LinuxTunnelOptions options;
  options.dead_after = 4s;
  ProgramInLab& program = Start(options);
  Connect();
  const std::size_t before = program.FlowEvents().size();
  ServerWireguard(false);
  ASSERT_TRUE(program.WaitForFlow("auto_reconnect_scheduled", options.dead_after + 5s, before))
      << Trace();
  EXPECT_EQ(program.state().stage, "disconnected");
  EXPECT_EQ(program.state().reconnectAttempt, 1);
  EXPECT_EQ(Flow("auto_reconnect_scheduled"), (Json{{"stage", "disconnected"},
                                                    {"initialized", true},
                                                    {"hasConfig", true},
                                                    {"attempt", 1},
                                                    {"maxAttempts", 5},
                                                    {"delaySeconds", 3}}));
  EXPECT_THAT(Leftovers(kInterface), IsEmpty()) << "the dead tunnel was cleared";

  ServerWireguard(true);
  const std::size_t dropped = program.FlowEvents().size();
  ASSERT_TRUE(program.WaitForFlow("connect_success", 10s, dropped)) << Trace();
  ASSERT_TRUE(ProgramInLab::SpinUntil([&] { return program.state().stage == "connected"; }, 5s))
      << Trace();
  EXPECT_THAT(Steps(dropped), ::testing::IsSupersetOf(
                                  {"auto_reconnect_attempt", "connect_start", "connect_success"}));
  EXPECT_GT(LatestHandshake(kInterface), 0);
  // A reconnect within two minutes reuses the loaded configuration.
  const auto all = Steps();
  EXPECT_EQ(std::count(all.begin(), all.end(), "load_config_start"), 1) << Trace();

  Disconnect();
  EXPECT_EQ(program.state().reconnectAttempt, 0);
  EXPECT_THAT(Leftovers(kInterface), IsEmpty());
}

TEST_F(VpnControllerLabTest, KilledWireguardGoIsADropThatIsClearedAndReconnected) {
  ProgramInLab& program = Start();
  Connect();
  const auto daemons = ClientDaemons();
  ASSERT_EQ(daemons.size(), 1u);
  const std::size_t before = program.FlowEvents().size();
  ASSERT_EQ(::kill(daemons[0], SIGKILL), 0);
  ASSERT_TRUE(program.WaitForFlow("auto_reconnect_scheduled", 5s, before)) << Trace();
  EXPECT_EQ(program.state().stage, "disconnected");
  EXPECT_THAT(Leftovers(kInterface), IsEmpty());

  // Nothing of the killed one stands in the way of the next start.
  const std::size_t dropped = program.FlowEvents().size();
  ASSERT_TRUE(program.WaitForFlow("connect_success", 10s, dropped)) << Trace();
  ASSERT_TRUE(ProgramInLab::SpinUntil([&] { return program.state().stage == "connected"; }, 5s))
      << Trace();
  EXPECT_EQ(ClientDaemons().size(), 1u);
  Disconnect();
  EXPECT_THAT(Leftovers(kInterface), IsEmpty());
}

// What a crashed run leaves in the namespace: its wireguard-go with the
// interface up, an address and the tunnel's route.
TEST_F(VpnControllerLabTest, StartAfterACrashedRunClearsItsLeftoverInterface) {
  const std::string log_path = "/tmp/corvanta-lab-leftover-" + std::to_string(::getpid()) + ".log";
  const pid_t old = Spawn({"wireguard-go", "-f", kInterface}, log_path);
  ASSERT_TRUE(ProgramInLab::SpinUntil(
      [&] {
        return RunCommand({"ip", "link", "show", "dev", kInterface}).exit_code == 0;
      },
      5s));
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"ip", "address", "add", "10.7.0.250/32", "dev", kInterface},
        {"ip", "link", "set", "dev", kInterface, "up"},
        {"ip", "route", "add", env_.at("CORVANTA_LAB_TUNNEL_SUBNET"), "dev", kInterface}}) {
    const RunResult r = RunCommand(step);
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  ASSERT_FALSE(Leftovers(kInterface).empty());

  Start();
  Connect();
  bool old_ended = false;
  ProgramInLab::SpinUntil(
      [&] {
        int status = 0;
        return old_ended = ::waitpid(old, &status, WNOHANG) == old;
      },
      2s);
  EXPECT_TRUE(old_ended) << "the crashed run's wireguard-go still runs";
  if (!old_ended) Terminate(old);
  EXPECT_EQ(ClientDaemons().size(), 1u);
  EXPECT_GT(LatestHandshake(kInterface), 0);
  Disconnect();
  EXPECT_THAT(Leftovers(kInterface), IsEmpty());
  std::filesystem::remove(log_path);
}

}  // namespace
}  // namespace corvanta::lab
