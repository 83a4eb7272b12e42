/*
 * Carries the tray's traffic both ways over one channel: incoming calls are acknowledged and
 * passed on by method name alone, and the VPN state goes out as a single flag.
 */
#include "app/core/platform/menu_bar_client.h"

#include "corvanta/channels/menu_bar.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {

namespace mb = channels::menu_bar;

MenuBarClient::MenuBarClient(engine::BinaryMessenger* messenger)
    : ChannelClient(messenger, mb::kChannel) {}
MenuBarClient::~MenuBarClient() = default;

void MenuBarClient::setCommandHandler(CommandHandler handler) {
  // The callback owns the handler and does not capture `this`, so running it never touches the
  // client object.
  channel()->SetMethodCallHandler(
      [handler = std::move(handler)](const engine::MethodCall& call,
                                     std::unique_ptr<engine::MethodResult> result) {
        // Answered before the command runs: the host never waits on it.
        result->Success();
        // An empty handler is allowed: calls are still answered, and nothing runs.
        if (handler) handler(call.method);
      });
}

async::Future<void> MenuBarClient::setVpnState(bool on) {
  Channel channel = this->channel();
  engine::EncodableValue args =
      engine::EncodableMap{{engine::EncodableValue(std::string(mb::kOnKey)), on}};
  co_await call(channel, mb::kSetVpnState, std::move(args));
}

}  // namespace corvanta
