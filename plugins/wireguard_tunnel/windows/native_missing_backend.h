#pragma once

#include <memory>

#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"

namespace corvanta::engine {
class TaskRunner;
}

namespace corvanta::plugins::wireguard {

// The Windows tunnel while this build has no native side for it: initialise
// succeeds (the app loads its configuration as usual), every start fails
// with the contract's missing-native-side error, which the app shows as its
// missing-module message, and nothing ever runs, so stop succeeds and the
// stage stays disconnected.
class NativeMissingBackend final : public TunnelBackend {
 public:
  // Answers go through the runner, never from inside the call.
  explicit NativeMissingBackend(engine::TaskRunner* runner);
  ~NativeMissingBackend() override;

  std::optional<BackendError> Initialize(const TunnelSettings& settings) override;
  void Start(WgQuickConfig config, std::string server_address, Done done) override;
  void Stop(Done done) override;
  Stage CurrentStage() override;
  void SetStageObserver(StageObserver observer) override;

 private:
  void Answer(Done done, std::optional<BackendError> error);

  engine::TaskRunner* runner_;
  // Posted answers check it, so none runs once the backend is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::plugins::wireguard
