// The tunnel plug-in with its Linux backend against the lab's WireGuard
// server, driven through its channels from the client namespace: start,
// handshake, DNS through the tunnel, stop, and every way a tunnel dies.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "corvanta/channels/wireguard_tunnel.h"
#include "lab_tunnel_fixture.h"
#include "plugin_in_netns.h"

namespace corvanta::lab {
namespace {

namespace contract = channels::wireguard_tunnel;
using engine::MethodResponse;
using plugins::wireguard::LinuxTunnelOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

class WireguardTunnelLabTest : public LabTunnelTest {
 protected:
  std::unique_ptr<PluginInNetns> Plugin(LinuxTunnelOptions options = {}) {
    auto plugin = std::make_unique<PluginInNetns>(cli_, options);
    EXPECT_EQ(plugin->Initialize(iface_).kind, MethodResponse::Kind::kSuccess);
    return plugin;
  }
  std::string Stage(PluginInNetns& plugin) {
    MethodResponse r = plugin.Call(std::string(contract::kStage));
    return r.value.Is<std::string>() ? r.value.Get<std::string>() : r.code;
  }
  void ExpectStarted(PluginInNetns& plugin, const DeviceConfig& device) {
    MethodResponse r = plugin.Start(device.server_address, device.config);
    ASSERT_EQ(r.kind, MethodResponse::Kind::kSuccess) << r.code << ": " << r.message;
    ASSERT_TRUE(plugin.WaitForStage("connected", 10s))
        << ::testing::PrintToString(plugin.StageNames());
  }
  static std::string Dump(PluginInNetns& plugin) { return ::testing::PrintToString(plugin.Log()); }

  std::string iface_ = InterfaceName("p");
};

TEST_F(WireguardTunnelLabTest, ConnectsOnlyAfterAHandshakeResolvesThroughTheTunnelAndStopsClean) {
  DeviceConfig device = FetchConfig();
  auto plugin = Plugin();
  EXPECT_EQ(Stage(*plugin), "disconnected");
  ExpectStarted(*plugin, device);
  EXPECT_THAT(plugin->StageNames(), ElementsAre("preparing", "connecting", "connected"));
  EXPECT_GT(LatestHandshake(iface_), 0);
  EXPECT_EQ(Stage(*plugin), "connected");

  const std::string dns = env_.at("CORVANTA_LAB_DNS");
  auto answers =
      InNetns(cli_, [&] { return QueryA(dns, env_.at("CORVANTA_LAB_SERVICE_NAME"), 2000); });
  ASSERT_TRUE(answers) << "no DNS answer through the tunnel";
  EXPECT_EQ(*answers, std::vector<std::string>{env_.at("CORVANTA_LAB_SERVICE_ADDRESS")});

  EXPECT_EQ(plugin->Call(std::string(contract::kStop)).kind, MethodResponse::Kind::kSuccess);
  EXPECT_THAT(Leftovers(iface_), IsEmpty());
  EXPECT_EQ(Stage(*plugin), "disconnected");
  EXPECT_THAT(plugin->StageNames(),
              ElementsAre("preparing", "connecting", "connected", "disconnecting", "disconnected"));
  // No key in what the plug-in logged.
  const std::string key_line = device.config.substr(device.config.find("PrivateKey = ") + 13, 44);
  for (const std::string& line : plugin->Log()) EXPECT_EQ(line.find(key_line), std::string::npos);
}

TEST_F(WireguardTunnelLabTest, KilledWireguardGoIsReportedAsADropAndCleanedUp) {
  DeviceConfig device = FetchConfig();
  auto plugin = Plugin();
  ExpectStarted(*plugin, device);
  const auto daemons = ClientDaemons();
  ASSERT_EQ(daemons.size(), 1u);
  const std::size_t seen = plugin->Events().size();
  ASSERT_EQ(::kill(daemons[0], SIGKILL), 0);
  ASSERT_TRUE(plugin->WaitForStage("disconnected", 5s, seen)) << Dump(*plugin);
  EXPECT_THAT(Leftovers(iface_), IsEmpty());
  EXPECT_EQ(Stage(*plugin), "disconnected");
}

TEST_F(WireguardTunnelLabTest, LeftoverInterfaceOfAnEarlierRunIsClearedAtTheNextStart) {
  DeviceConfig device = FetchConfig();
  // What a crashed run leaves: its wireguard-go and interface, and the
  // policy rules of a full tunnel.
  const pid_t old = Spawn({"ip", "netns", "exec", cli_, "wireguard-go", "-f", iface_},
                          "/tmp/corvanta-lab-" + iface_ + ".log");
  for (int i = 0;
       i < 100 && RunCommand({"ip", "-n", cli_, "link", "show", "dev", iface_}).exit_code; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(
      RunCommand({"ip", "-n", cli_, "rule", "add", "not", "fwmark", "51820", "table", "51820"})
          .exit_code,
      0);
  ASSERT_EQ(
      RunCommand({"ip", "-n", cli_, "rule", "add", "table", "main", "suppress_prefixlength", "0"})
          .exit_code,
      0);
  ASSERT_FALSE(Leftovers(iface_).empty());

  auto plugin = Plugin();
  ExpectStarted(*plugin, device);
  bool old_ended = false;
  for (int i = 0; i < 100 && !old_ended; ++i) {
    int status = 0;
    old_ended = ::waitpid(old, &status, WNOHANG) == old;
    if (!old_ended) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(old_ended) << "the old wireguard-go is still running";
  if (!old_ended) Terminate(old);
  const auto daemons = ClientDaemons();
  EXPECT_EQ(daemons.size(), 1u);
  EXPECT_EQ(RunCommand({"ip", "-n", cli_, "rule", "show", "table", "51820"}).output, "");
  EXPECT_EQ(plugin->Call(std::string(contract::kStop)).kind, MethodResponse::Kind::kSuccess);
  EXPECT_THAT(Leftovers(iface_), IsEmpty());
  std::filesystem::remove("/tmp/corvanta-lab-" + iface_ + ".log");
}

TEST_F(WireguardTunnelLabTest, ServerGoingAwayIsADropWithinTheDeadTunnelThreshold) {
  DeviceConfig device = FetchConfig();
  LinuxTunnelOptions options;
  options.dead_after = 4s;
  auto plugin = Plugin(options);
  ExpectStarted(*plugin, device);
  const std::size_t seen = plugin->Events().size();
  ServerWireguard(false);
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(plugin->WaitForStage("disconnected", options.dead_after + 4s, seen)) << Dump(*plugin);
  const auto events = plugin->Events();
  EXPECT_LE(events.back().at - gone, options.dead_after + 2s);
  EXPECT_THAT(Leftovers(iface_), IsEmpty());
}

// Without keepalive a tunnel handshakes only when it sends; after a little
// traffic (and WireGuard's one keepalive 10 s after the reply) it goes quiet
// and must stay up well past the threshold.
TEST_F(WireguardTunnelLabTest, QuietTunnelWithoutKeepaliveIsNotDead) {
  DeviceConfig device = FetchConfig();
  const auto keepalive = device.config.find("PersistentKeepalive");
  ASSERT_NE(keepalive, std::string::npos);
  device.config.erase(keepalive, device.config.find('\n', keepalive) + 1 - keepalive);
  LinuxTunnelOptions options;
  options.dead_after = 20s;
  auto plugin = Plugin(options);
  MethodResponse r = plugin->Start(device.server_address, device.config);
  ASSERT_EQ(r.kind, MethodResponse::Kind::kSuccess) << r.message;
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Stage(*plugin), "connecting") << "nothing sent, so no handshake yet";

  const std::string dns = env_.at("CORVANTA_LAB_DNS");
  std::optional<std::vector<std::string>> answers;
  for (int i = 0; i < 5 && !answers; ++i) {
    answers =
        InNetns(cli_, [&] { return QueryA(dns, env_.at("CORVANTA_LAB_SERVICE_NAME"), 1000); });
  }
  ASSERT_TRUE(answers);
  ASSERT_TRUE(plugin->WaitForStage("connected", 5s));
  std::this_thread::sleep_for(options.dead_after + 6s);
  EXPECT_EQ(Stage(*plugin), "connected") << Dump(*plugin);
  EXPECT_EQ(plugin->StageNames().back(), "connected");
}

TEST_F(WireguardTunnelLabTest, WithoutCapNetAdminTheStartIsAPermissionError) {
  DeviceConfig device = FetchConfig();
  PluginInNetns plugin(cli_, {}, /*drop_net_admin=*/true);
  ASSERT_EQ(plugin.Initialize(iface_).kind, MethodResponse::Kind::kSuccess);
  MethodResponse r = plugin.Start(device.server_address, device.config);
  EXPECT_EQ(r.code, contract::kErrorPermission) << r.message;
  EXPECT_THAT(Leftovers(iface_), IsEmpty());
}

}  // namespace
}  // namespace corvanta::lab
