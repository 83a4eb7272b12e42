#include "linux_tunnel_backend.h"

namespace corvanta::plugins::wireguard {

LinuxTunnelBackend::LinuxTunnelBackend(std::unique_ptr<LinuxSystem> system,
                                       LinuxTunnelOptions options)
    : system_(std::move(system)),
      options_(std::move(options)),
      setup_(*system_, options_),
      worker_([this] { Run(); }) {}

LinuxTunnelBackend::~LinuxTunnelBackend() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

std::optional<BackendError> LinuxTunnelBackend::Initialize(const TunnelSettings& settings) {
  std::lock_guard lock(mutex_);
  interface_name_ = settings.interface_name;
  return std::nullopt;
}

void LinuxTunnelBackend::Start(WgQuickConfig config, std::string server_address, Done done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(config), std::move(server_address), std::move(done)});
  }
  wake_.notify_one();
}

void LinuxTunnelBackend::Stop(Done done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::nullopt, {}, std::move(done)});
  }
  wake_.notify_one();
}

void LinuxTunnelBackend::SetStageObserver(StageObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void LinuxTunnelBackend::SetStage(Stage stage) {
  if (stage_.exchange(stage) == stage) return;
  StageObserver observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(stage);
}

std::chrono::milliseconds LinuxTunnelBackend::NextLook() const {
  return stage_.load() == Stage::kConnected ? options_.poll_interval : connecting_look_;
}

void LinuxTunnelBackend::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty() && !quit_) {
      if (tunnel_) {
        wake_.wait_for(lock, NextLook());
      } else {
        wake_.wait(lock);
      }
    }
    if (quit_) break;
    if (queue_.empty()) {
      if (tunnel_) {
        lock.unlock();
        Look();
        lock.lock();
      }
      continue;
    }
    Command command = std::move(queue_.front());
    queue_.pop_front();
    const std::string interface_name = interface_name_;
    lock.unlock();
    if (command.start) {
      DoStart(command, interface_name);
    } else {
      DoStop();
      command.done(std::nullopt);
    }
    lock.lock();
  }
  lock.unlock();
  // Nothing would watch the tunnel after this.
  if (tunnel_) DoStop();
}

void LinuxTunnelBackend::DoStart(Command& command, const std::string& interface_name) {
  if (tunnel_) DoStop();  // a new start replaces the running tunnel
  SetStage(Stage::kPreparing);
  const auto started = std::chrono::steady_clock::now();
  ActiveTunnel tunnel;
  if (auto error = setup_.BringUp(interface_name, *command.start, tunnel)) {
    setup_.TearDown(tunnel);
    SetStage(Stage::kDisconnected);
    command.done(std::move(error));
    return;
  }
  system_->Log("tunnel " + interface_name + " to " + command.server_address + " set up in " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count()) +
               " ms");
  monitor_.emplace(options_.dead_after, tunnel.keepalive, tunnel.started_unix);
  tunnel_ = std::move(tunnel);
  connecting_look_ = options_.first_poll;
  SetStage(Stage::kConnecting);
  command.done(std::nullopt);
}

void LinuxTunnelBackend::DoStop() {
  if (!tunnel_) {
    SetStage(Stage::kDisconnected);
    return;
  }
  SetStage(Stage::kDisconnecting);
  setup_.TearDown(*tunnel_);
  tunnel_.reset();
  monitor_.reset();
  SetStage(Stage::kDisconnected);
}

void LinuxTunnelBackend::Look() {
  TunnelSetup::Look look = setup_.Sample(*tunnel_);
  std::string why = look.why_not;
  if (look.alive) {
    switch (monitor_->Update(look.sample)) {
      case TunnelMonitor::Verdict::kConnecting:
        connecting_look_ = std::min(connecting_look_ * 3 / 2, options_.poll_interval);
        SetStage(Stage::kConnecting);
        return;
      case TunnelMonitor::Verdict::kConnected:
        SetStage(Stage::kConnected);
        return;
      case TunnelMonitor::Verdict::kDead:
        why = "no handshake for " + std::to_string(monitor_->quiet_seconds()) +
              " s while the tunnel was sending";
        break;
    }
  }
  // A dead tunnel is a drop: clear what is left of it, then report it down,
  // so the app's reconnect starts from a clean slate.
  system_->Log("tunnel " + tunnel_->interface_name + " dropped: " + why);
  setup_.TearDown(*tunnel_);
  tunnel_.reset();
  monitor_.reset();
  SetStage(Stage::kDisconnected);
}

}  // namespace corvanta::plugins::wireguard
