#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"
#include "linux_system.h"
#include "tunnel_setup.h"

namespace corvanta::plugins::wireguard {

// The Linux backend: one worker thread does every step in the order the
// calls came, and looks at the running tunnel between them. The UI thread
// only queues work. Destroying the backend takes a running tunnel down
// (nothing would watch it any more) and ends the thread.
class LinuxTunnelBackend final : public TunnelBackend {
 public:
  explicit LinuxTunnelBackend(std::unique_ptr<LinuxSystem> system, LinuxTunnelOptions options = {});
  ~LinuxTunnelBackend() override;

  std::optional<BackendError> Initialize(const TunnelSettings& settings) override;
  void Start(WgQuickConfig config, std::string server_address, Done done) override;
  void Stop(Done done) override;
  Stage CurrentStage() override { return stage_.load(); }
  void SetStageObserver(StageObserver observer) override;

 private:
  struct Command {
    std::optional<WgQuickConfig> start;  // none: stop
    std::string server_address;
    Done done;
  };

  void Run();
  void DoStart(Command& command, const std::string& interface_name);
  void DoStop();
  void Look();
  void SetStage(Stage stage);
  std::chrono::milliseconds NextLook() const;

  std::unique_ptr<LinuxSystem> system_;
  LinuxTunnelOptions options_;
  std::atomic<Stage> stage_{Stage::kDisconnected};

  std::mutex mutex_;  // guards what the two threads share, below
  std::condition_variable wake_;
  std::deque<Command> queue_;
  bool quit_ = false;
  std::string interface_name_;
  StageObserver observer_;

  // The worker's own.
  TunnelSetup setup_;
  std::optional<ActiveTunnel> tunnel_;
  std::optional<TunnelMonitor> monitor_;
  std::chrono::milliseconds connecting_look_{0};

  std::thread worker_;  // last: started when everything above exists
};

}  // namespace corvanta::plugins::wireguard
