#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/async/clock.h"
#include "app/core/async/future.h"
#include "app/core/logging/json_text.h"
#include "app/core/state_notifier.h"
#include "app/features/wireguard/data/wireguard_repository.h"
#include "app/features/wireguard/presentation/vpn_state.h"
#include "corvanta/channels/wireguard_tunnel.h"

namespace corvanta {

class DeviceClient;
class MenuBarClient;
class TunnelClient;

// The app's one VPN controller. It loads the device's WireGuard
// configuration, brings the tunnel up and down through the tunnel plug-in,
// follows the plug-in's stage, reconnects after unexpected drops and keeps
// the tray told. Every step is written to the log under "vpn_flow".
//
// Public operations never fail towards their callers: the outcome is in the
// state. Everything runs on the UI thread; operations interleave only at
// their waits, guarded by `processing` and the stage. Every wait goes through
// the clock service, so tests drive time by hand.
//
// Owned through a shared_ptr: a running operation keeps the object (not its
// liveness) until it ends. After dispose() nothing runs on: each operation
// stops at its next step, no state is published and no line is logged.
class VpnNotifier final : public StateNotifier<VpnState>,
                          public std::enable_shared_from_this<VpnNotifier> {
 public:
  using Stage = channels::wireguard_tunnel::Stage;

  struct Dependencies {
    std::shared_ptr<TunnelClient> tunnel;
    std::shared_ptr<DeviceClient> device;
    // Long-lived: the tray handler stays installed after this controller.
    std::shared_ptr<MenuBarClient> menuBar;
    // GET "/api/wireguard/config" (fetchWireguardConfig on the shared client).
    std::function<async::Future<WireguardConfigResponse>()> fetchConfig;
    // Sends one DNS query to a server through the tunnel: true when it
    // answered; fails when it could not be asked or did not answer in time.
    std::function<async::Future<bool>(std::string server)> sendDnsQuery;
    // Wall-clock time in UTC, for the access expiry.
    std::function<std::chrono::system_clock::time_point()> utcNow;
  };

  // Installs the tray handler and subscribes the tray push first.
  static std::shared_ptr<VpnNotifier> create(Dependencies deps);
  ~VpnNotifier() override;

  // Makes sure a configuration is loaded; a load already running is joined.
  async::Future<void> loadConfig(bool forceRefresh = false, bool syncStageAfterLoad = true);
  async::Future<void> connect();
  async::Future<void> disconnect();
  // Asks the plug-in for its stage and applies it.
  async::Future<void> syncStage();
  // Ends the controller: timers and the stage subscription cancelled,
  // observers dropped.
  void dispose();
  bool alive() const { return !disposed_; }

  // The DNS server named by the candidate's configuration answers through
  // the tunnel. Advisory: never fails, only logs.
  async::Future<bool> probeTunnelDns(WireguardServerConfig candidate);

  // The plug-in stage as the log and the normalisation name it; "unknown"
  // for a value that has no name.
  static std::string stageName(std::optional<Stage> stage);
  // One of the three stored stages for an observed raw stage.
  static std::string_view normalizedStage(std::string_view raw, bool pluginConnected);

  static constexpr std::array<async::Duration, 5> kReconnectDelays{
      std::chrono::seconds(3), std::chrono::seconds(5), std::chrono::seconds(10),
      std::chrono::seconds(20), std::chrono::seconds(30)};
  static constexpr int64_t kMaxReconnectAttempts = 5;
  static constexpr async::Duration kStartAcknowledgeTimeout = std::chrono::seconds(20);
  static constexpr async::Duration kStageSyncDelay = std::chrono::milliseconds(350);
  static constexpr async::Duration kAfterStopDelay = std::chrono::milliseconds(300);
  static constexpr async::Duration kSnapshotCacheFor = std::chrono::milliseconds(1200);
  static constexpr async::Duration kConfigReuseFor = std::chrono::seconds(120);
  static constexpr std::chrono::seconds kExpiryMargin{30};
  static constexpr std::string_view kDefaultDnsServer = "10.7.0.1";

 private:
  explicit VpnNotifier(Dependencies deps);

  void publish(VpnState::Changes changes);
  void logFlow(std::string_view event, LogExtra extra = LogExtra::object());
  void logError(std::string_view tag, std::exception_ptr error, LogExtra extra = {});

  async::Future<void> loadConfigWorker(bool syncStageAfterLoad);
  async::Future<void> initialize();
  bool canReuseConfigForConnect() const;
  static std::vector<WireguardServerConfig> connectConfigsFor(const WireguardConfigResponse& r);
  async::Future<void> startPluginTunnel(WireguardServerConfig candidate);
  async::Future<void> stopCurrentTunnelBestEffort();
  void runPostConnectDiagnostics(WireguardServerConfig candidate);

  void listenStage();
  void applyObservedStage(const std::string& raw, bool pluginConnected);
  void scheduleReconnect();
  void cancelReconnect();
  async::Future<VpnStatusSnapshot> readVpnStatusSnapshot();
  async::Future<VpnStatusSnapshot> readVpnStatusSnapshotFromNative();

  void attachMacMenuBarChannel();
  void pushStateToMacMenuBar();

  Dependencies deps_;
  bool disposed_ = false;
  Subscription stage_subscription_;
  Subscription tray_subscription_;
  std::optional<VpnStatusSnapshot> cached_snapshot_;
  std::optional<async::TimePoint> cached_snapshot_at_;
  async::Future<VpnStatusSnapshot> snapshot_in_flight_;
  async::Future<void> config_load_in_flight_;
  uint64_t config_load_id_ = 0;
  std::optional<async::TimePoint> config_loaded_at_;
  std::optional<bool> last_menu_bar_on_;
  bool user_requested_disconnect_ = false;
  int64_t reconnect_attempts_ = 0;
  async::Timer reconnect_timer_;
};

}  // namespace corvanta
