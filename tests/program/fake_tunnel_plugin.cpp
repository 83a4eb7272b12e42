/*
 * Provides a tunnel backend that walks through the stages with no network behind them, and
 * registers the WireGuard plugin with it. Start and Stop queue jobs and return at once; one worker
 * thread runs them in order, so a Stop posted during a Start waits until that Start has reported
 * connected. The mutex guards the queue, the observer and the quit flag, while the stage is atomic
 * and can be read without the lock.
 */
#include "fake_tunnel_plugin.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"

namespace corvanta::testing {
namespace {

using plugins::wireguard::BackendError;
using plugins::wireguard::Stage;
using plugins::wireguard::TunnelBackend;
using plugins::wireguard::TunnelSettings;
using plugins::wireguard::WgQuickConfig;

// One worker does every step in order, as the real backends do.
class FakeBackend final : public TunnelBackend {
 public:
  FakeBackend() : worker_([this] { Run(); }) {}
  ~FakeBackend() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  std::optional<BackendError> Initialize(const TunnelSettings&) override { return std::nullopt; }
  void Start(WgQuickConfig, std::string, Done done) override {
    Post([this, done = std::move(done)] {
      Report(Stage::kPreparing);
      Report(Stage::kConnecting);
      done(std::nullopt);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Report(Stage::kConnected);
    });
  }
  void Stop(Done done) override {
    Post([this, done = std::move(done)] {
      if (stage_ != Stage::kDisconnected) Report(Stage::kDisconnecting);
      Report(Stage::kDisconnected);
      done(std::nullopt);
    });
  }
  Stage CurrentStage() override { return stage_.load(); }
  void SetStageObserver(StageObserver observer) override {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
  }

 private:
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        // Quitting wins over queued jobs, whose done callbacks are then not called. A job already
        // running is finished first, so destruction can wait out the pause in Start.
        if (quit_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  void Report(Stage stage) {
    stage_ = stage;
    StageObserver observer;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock but called outside it, so the observer may call back into this
      // backend without a deadlock.
      observer = observer_;
    }
    if (observer) observer(stage);
  }

  std::atomic<Stage> stage_{Stage::kDisconnected};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  StageObserver observer_;
  bool quit_ = false;
  // Declared last, so that the members Run uses are constructed before the thread starts.
  std::thread worker_;
};

}  // namespace

void RegisterFakeTunnelPlugin(engine::PluginRegistrar* registrar) {
  plugins::wireguard::RegisterWireguardTunnelPluginWithBackend(registrar,
                                                               std::make_unique<FakeBackend>());
}

}  // namespace corvanta::testing
