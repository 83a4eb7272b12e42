#include "corvanta/host/device_channel.h"

#include <string>

#include "corvanta/channels/device.h"
#include "corvanta/engine/argument_reader.h"
#include "corvanta/host/text.h"

namespace corvanta::host {

namespace device = channels::device;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {
EncodableValue Key(std::string_view key) { return EncodableValue(std::string(key)); }
}  // namespace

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
  if (method == device::kDisconnectOtherVpns) {
    bool ok = disconnector_.DisconnectOtherVpns();
    log_.Write(std::string(device::kDisconnectOtherVpns) + " handled, ok=" + (ok ? "1" : "0"));
    result->Success(EncodableValue(ok));
  } else if (method == device::kGetDeviceIdentity) {
    result->Success(EncodableValue(DeviceIdentityRecord()));
  } else if (method == device::kSetDeviceIdentity) {
    SetDeviceIdentity(call.arguments, *result);
  } else if (method == device::kGetVpnStatusSnapshot) {
    result->Success(EncodableValue(VpnStatusSnapshot()));
  } else {
    log_.Write(std::string(device::kChannel) + " method not implemented: " + Latin1ToUtf8(method));
    result->NotImplemented();
  }
}

EncodableMap DeviceChannelHandler::DeviceIdentityRecord() {
  // Order matters: loading may write the copies, deriving reads the machine id.
  std::string stable = identity_.LoadStableDeviceId();
  std::string derived = identity_.DeriveMachineDeviceId();
  std::string name = identity_.DeviceName();
  return EncodableMap{
      {Key(device::kStableDeviceIdKey), stable},
      {Key(device::kDeviceFingerprintKey), derived.empty() ? stable : derived},
      {Key(device::kSourceKey), identity_.labels().source},
      {Key(device::kIntegrityStatusKey), "unknown"},
      {Key(device::kDeviceNameKey), name},
  };
}

void DeviceChannelHandler::SetDeviceIdentity(const EncodableValue& arguments,
                                             engine::MethodResult& result) {
  auto id = engine::ArgumentReader(arguments).OptionalString(device::kStableDeviceIdKey);
  if (!id || TrimAsciiWhitespace(*id).empty()) {
    result.Error(std::string(device::kErrorBadArgs), std::string(device::kErrorBadArgsMessage));
    return;
  }
  result.Success(EncodableValue(identity_.StoreStableDeviceId(*id)));
}

EncodableMap DeviceChannelHandler::VpnStatusSnapshot() const {
  // The host does not look at other VPNs: "any" is our own state.
  bool on = vpn_on_();
  return EncodableMap{
      {Key(device::kOurVpnActiveKey), on},
      {Key(device::kAnyVpnActiveKey), on},
      {Key(device::kOurStatusKey),
       std::string(on ? device::kStatusConnected : device::kStatusDisconnected)},
  };
}

}  // namespace corvanta::host
