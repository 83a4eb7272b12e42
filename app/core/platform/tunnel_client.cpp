/*
 * Drives the tunnel plug-in over two channels: commands go out on the method channel as maps of
 * texts, and stage changes come in on an event channel that is set up by the first listenStages().
 * Stages from both routes pass through stageOf(), so an unreadable one becomes nullopt either way.
 * Each command awaits its reply on its own copy of the method channel.
 */
#include "app/core/platform/tunnel_client.h"

#include "corvanta/engine/event_channel.h"

namespace corvanta {

namespace wg = channels::wireguard_tunnel;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

EncodableValue key(std::string_view k) { return EncodableValue(std::string(k)); }

// The type is checked before Get, so a null or non-text value gives nullopt, as an unknown name
// does.
std::optional<wg::Stage> stageOf(const EncodableValue& v) {
  if (!v.Is<std::string>()) return std::nullopt;
  return wg::StageFromName(v.Get<std::string>());
}

}  // namespace

// The messenger is kept as a raw pointer because the event channel is made later; it must still be
// alive at the first listenStages().
TunnelClient::TunnelClient(engine::BinaryMessenger* messenger)
    : ChannelClient(messenger, wg::kChannel), messenger_(messenger) {}

TunnelClient::~TunnelClient() = default;

async::Future<void> TunnelClient::initialize(std::string interfaceName, std::string vpnName,
                                             std::string appGroup) {
  Channel channel = this->channel();
  EncodableValue args = EncodableMap{{key(wg::kInterfaceNameKey), std::move(interfaceName)},
                                     {key(wg::kVpnNameKey), std::move(vpnName)},
                                     {key(wg::kAppGroupKey), std::move(appGroup)}};
  co_await call(channel, wg::kInitialize, std::move(args));
}

// The configuration is neither parsed nor checked here: an empty or malformed text reaches the
// plug-in as given.
async::Future<void> TunnelClient::start(std::string serverAddress, std::string wgQuickConfig,
                                        std::string providerBundleIdentifier) {
  Channel channel = this->channel();
  EncodableValue args =
      EncodableMap{{key(wg::kServerAddressKey), std::move(serverAddress)},
                   {key(wg::kWgQuickConfigKey), std::move(wgQuickConfig)},
                   {key(wg::kProviderBundleIdentifierKey), std::move(providerBundleIdentifier)}};
  co_await call(channel, wg::kStart, std::move(args));
}

async::Future<void> TunnelClient::stop() {
  Channel channel = this->channel();
  co_await call(channel, wg::kStop);
}

async::Future<std::optional<wg::Stage>> TunnelClient::stage() {
  Channel channel = this->channel();
  EncodableValue v = co_await call(channel, wg::kStage);
  // nullopt means the plug-in answered with something that is no known stage; a failed call throws
  // from the co_await instead.
  co_return stageOf(v);
}

Subscription TunnelClient::listenStages(StageListener onStage, StageErrorListener onError) {
  // Made once and then reused, so that later subscriptions go through the same listener.
  if (!events_) {
    events_ = std::make_shared<engine::EventChannelListener>(messenger_,
                                                             std::string(wg::kStageEventChannel));
  }
  engine::EventCallbacks callbacks;
  // Both callbacks own their listener and leave `this` alone. An unreadable stage is still
  // reported, as nullopt, and either listener may be empty.
  callbacks.on_event = [onStage = std::move(onStage)](const EncodableValue& v) {
    if (onStage) onStage(stageOf(v));
  };
  callbacks.on_error = [onError = std::move(onError)](const engine::StreamError& e) {
    if (onError) onError(e);
  };
  events_->Listen(EncodableValue(), std::move(callbacks));
  // Held weakly, so a subscription kept longer than the client does not keep the listener alive;
  // ending it once the listener is gone does nothing.
  std::weak_ptr<engine::EventChannelListener> weak = events_;
  return Subscription([weak] {
    if (auto l = weak.lock()) l->Cancel();
  });
}

}  // namespace corvanta
