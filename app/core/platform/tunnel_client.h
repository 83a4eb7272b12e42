#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"
#include "app/core/state_notifier.h"
#include "corvanta/channels/wireguard_tunnel.h"

namespace corvanta::engine {
class BinaryMessenger;
class EventChannelListener;
struct StreamError;
}  // namespace corvanta::engine

namespace corvanta {

// The WireGuard tunnel plug-in's channel. A stage that is not one of the
// eleven known names reads as nothing. Failures are async::PlatformError
// (the plug-in's error with code, message, details) or MissingPluginError.
class TunnelClient : public ChannelClient {
 public:
  using Stage = channels::wireguard_tunnel::Stage;
  using StageListener = std::function<void(std::optional<Stage>)>;
  using StageErrorListener = std::function<void(const engine::StreamError&)>;

  explicit TunnelClient(engine::BinaryMessenger* messenger);
  ~TunnelClient();

  async::Future<void> initialize(std::string interfaceName, std::string vpnName,
                                 std::string appGroup);
  async::Future<void> start(std::string serverAddress, std::string wgQuickConfig,
                            std::string providerBundleIdentifier);
  async::Future<void> stop();
  async::Future<std::optional<Stage>> stage();

  // Subscribes to stage events; a new subscription replaces the previous
  // one, and ending the returned subscription (or the client) cancels it.
  [[nodiscard]] Subscription listenStages(StageListener onStage, StageErrorListener onError);

 private:
  engine::BinaryMessenger* messenger_;
  std::shared_ptr<engine::EventChannelListener> events_;
};

}  // namespace corvanta
