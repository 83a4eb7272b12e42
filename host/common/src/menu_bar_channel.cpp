#include "corvanta/host/menu_bar_channel.h"

#include <string>

#include "corvanta/channels/menu_bar.h"
#include "corvanta/engine/argument_reader.h"

namespace corvanta::host {

namespace menu_bar = channels::menu_bar;

void HandleMenuBarCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                       bool& vpn_on) {
  if (call.method != menu_bar::kSetVpnState) {
    result->NotImplemented();
    return;
  }
  if (auto on = engine::ArgumentReader(call.arguments).OptionalBool(menu_bar::kOnKey)) {
    vpn_on = *on;
  }
  result->Success();
}

void NotifyApp(engine::MethodChannel* channel, std::string_view method) {
  if (channel) channel->InvokeMethod(std::string(method));
}

}  // namespace corvanta::host
