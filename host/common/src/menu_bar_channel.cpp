#include "corvanta/host/menu_bar_channel.h"

namespace corvanta::host {

using engine::EncodableMap;
using engine::EncodableValue;

void HandleMenuBarCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                       bool& vpn_on) {
  if (call.method != "setVpnState") {
    result->NotImplemented();
    return;
  }
  if (const auto* map = call.arguments.GetIf<EncodableMap>()) {
    if (const EncodableValue* on = engine::FindKey(*map, "on")) {
      if (const bool* value = on->GetIf<bool>()) vpn_on = *value;
    }
  }
  result->Success();
}

void NotifyApp(engine::MethodChannel* channel, const char* method) {
  if (channel) channel->InvokeMethod(method);
}

}  // namespace corvanta::host
