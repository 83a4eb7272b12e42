#include "native_missing_backend.h"

#include "corvanta/engine/task_runner.h"

namespace corvanta::plugins::wireguard {

namespace contract = channels::wireguard_tunnel;

NativeMissingBackend::NativeMissingBackend(engine::TaskRunner* runner) : runner_(runner) {}

NativeMissingBackend::~NativeMissingBackend() = default;

std::optional<BackendError> NativeMissingBackend::Initialize(const TunnelSettings&) {
  return std::nullopt;
}

void NativeMissingBackend::Start(WgQuickConfig, std::string, Done done) {
  Answer(std::move(done),
         BackendError{std::string(contract::kErrorNativeMissing),
                      "the WireGuard tunnel plugin's native side was not found in this build",
                      "tunnel service"});
}

void NativeMissingBackend::Stop(Done done) { Answer(std::move(done), std::nullopt); }

Stage NativeMissingBackend::CurrentStage() { return Stage::kDisconnected; }

void NativeMissingBackend::SetStageObserver(StageObserver) {}

void NativeMissingBackend::Answer(Done done, std::optional<BackendError> error) {
  std::weak_ptr<bool> alive = alive_;
  runner_->PostTask([alive, done = std::move(done), error = std::move(error)] {
    if (alive.lock()) done(error);
  });
}

}  // namespace corvanta::plugins::wireguard
