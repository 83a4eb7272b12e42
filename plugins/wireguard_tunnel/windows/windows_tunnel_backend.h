#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "adapter_probe.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"

namespace corvanta::plugins::wireguard {

struct WindowsTunnelOptions {
  // Where corvanta-tunnel-service.exe and tunnel.dll are; empty: beside the
  // running program.
  std::wstring native_folder;
  // Where the encrypted configuration goes; empty: the store's default
  // (%ProgramData%\Corvanta\Tunnels).
  std::wstring config_folder;
  // How long a start may take until the service runs.
  std::chrono::milliseconds start_wait{15000};
  // How often a running tunnel's service and adapter are looked at.
  std::chrono::milliseconds poll{1000};
  // No handshake for this long while the tunnel sends (or keeps itself
  // alive) is a dead tunnel.
  std::chrono::seconds dead_after{180};
};

// The tunnel as a service named after the interface, running our service
// program with the embeddable tunnel library. One worker thread does all
// service and file work in the order asked; the UI thread only queues.
//
// Stages come from the service's state and the adapter's handshakes:
// preparing while the configuration and the service are set up, connecting
// while the service starts and until the adapter's first handshake,
// connected from then on, disconnecting while it stops. A service that stops
// on its own, or a tunnel that goes quiet while it sends (TunnelMonitor), is
// a drop: its leftovers are removed and the stage becomes disconnected.
// Without tunnel.dll, wireguard.dll or the service program every start fails
// with the missing-native-side error.
class WindowsTunnelBackend final : public TunnelBackend {
 public:
  explicit WindowsTunnelBackend(WindowsTunnelOptions options = {});
  // Takes a running tunnel down: nothing would watch it any more.
  ~WindowsTunnelBackend() override;

  std::optional<BackendError> Initialize(const TunnelSettings& settings) override;
  void Start(WgQuickConfig config, std::string server_address, Done done) override;
  void Stop(Done done) override;
  Stage CurrentStage() override { return stage_.load(); }
  void SetStageObserver(StageObserver observer) override;

 private:
  void Run();
  void Post(std::function<void()> job);
  void DoStart(const WgQuickConfig& config, const TunnelSettings& settings, const Done& done);
  std::optional<BackendError> TakeDown(const TunnelSettings& settings);
  void Watch();
  void SetStage(Stage stage);

  WindowsTunnelOptions options_;
  std::atomic<Stage> stage_{Stage::kDisconnected};
  StageObserver observer_;
  TunnelSettings settings_;               // UI thread
  TunnelSettings running_;                // worker: the tunnel that runs, if any
  bool running_set_ = false;              // worker
  std::optional<AdapterProbe> probe_;     // worker, while running
  std::optional<TunnelMonitor> monitor_;  // worker, while running

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace corvanta::plugins::wireguard
