#include "corvanta/host/device_channel.h"

#include "corvanta/host/text.h"

namespace corvanta::host {

using engine::EncodableMap;
using engine::EncodableValue;

CommandSequenceDisconnector::CommandSequenceDisconnector(HiddenCommandRunner& runner,
                                                         std::vector<std::string> commands)
    : runner_(runner), commands_(std::move(commands)) {}

bool CommandSequenceDisconnector::DisconnectOtherVpns() {
  bool ok = false;
  for (size_t i = 0; i < commands_.size(); ++i) {
    bool result = runner_.RunHiddenCommand(commands_[i]);
    if (i == 0) ok = result;
  }
  return ok;
}

DeviceChannelHandler::DeviceChannelHandler(DeviceIdentity& identity,
                                           OtherVpnDisconnector& disconnector, NativeLog& log,
                                           std::function<bool()> vpn_on)
    : identity_(identity), disconnector_(disconnector), log_(log), vpn_on_(std::move(vpn_on)) {}

void DeviceChannelHandler::HandleMethodCall(const engine::MethodCall& call,
                                            std::unique_ptr<engine::MethodResult> result) {
  const std::string& method = call.method;
  if (method == "disconnectOtherVpns") {
    bool ok = disconnector_.DisconnectOtherVpns();
    log_.Write(std::string("disconnectOtherVpns handled, ok=") + (ok ? "1" : "0"));
    result->Success(EncodableValue(ok));
  } else if (method == "getDeviceIdentity") {
    result->Success(EncodableValue(DeviceIdentityRecord()));
  } else if (method == "setDeviceIdentity") {
    SetDeviceIdentity(call.arguments, *result);
  } else if (method == "getVpnStatusSnapshot") {
    result->Success(EncodableValue(VpnStatusSnapshot()));
  } else {
    log_.Write("corvanta/device method not implemented: " + Latin1ToUtf8(method));
    result->NotImplemented();
  }
}

EncodableMap DeviceChannelHandler::DeviceIdentityRecord() {
  // Order matters: loading may write the copies, deriving reads the machine id.
  std::string stable = identity_.LoadStableDeviceId();
  std::string derived = identity_.DeriveMachineDeviceId();
  std::string name = identity_.DeviceName();
  return EncodableMap{
      {"stable_device_id", stable},
      {"device_fingerprint", derived.empty() ? stable : derived},
      {"source", identity_.labels().source},
      {"integrity_status", "unknown"},
      {"device_name", name},
  };
}

void DeviceChannelHandler::SetDeviceIdentity(const EncodableValue& arguments,
                                             engine::MethodResult& result) {
  const std::string* id = nullptr;
  if (const auto* map = arguments.GetIf<EncodableMap>()) {
    if (const EncodableValue* value = engine::FindKey(*map, "stable_device_id")) {
      id = value->GetIf<std::string>();
    }
  }
  if (!id || TrimAsciiWhitespace(*id).empty()) {
    result.Error("device_identity_bad_args", "stable_device_id is required");
    return;
  }
  result.Success(EncodableValue(identity_.StoreStableDeviceId(*id)));
}

EncodableMap DeviceChannelHandler::VpnStatusSnapshot() const {
  // The host does not look at other VPNs: "any" is our own state.
  bool on = vpn_on_();
  return EncodableMap{
      {"our_vpn_active", on},
      {"any_vpn_active", on},
      {"our_status", on ? "connected" : "disconnected"},
  };
}

}  // namespace corvanta::host
