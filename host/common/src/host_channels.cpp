#include "corvanta/host/host_channels.h"

#include <string>

#include "corvanta/channels/device.h"
#include "corvanta/channels/menu_bar.h"
#include "corvanta/host/menu_bar_channel.h"

namespace corvanta::host {

HostChannels::HostChannels(engine::BinaryMessenger* messenger, DeviceIdentity& identity,
                           OtherVpnDisconnector& disconnector, NativeLog& log, bool& vpn_on)
    : menu_bar_(messenger, std::string(channels::menu_bar::kChannel)),
      device_handler_(identity, disconnector, log, [&vpn_on] { return vpn_on; }),
      device_(messenger, std::string(channels::device::kChannel)) {
  menu_bar_.SetMethodCallHandler(
      [&vpn_on](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleMenuBarCall(call, std::move(result), vpn_on);
      });
  device_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        device_handler_.HandleMethodCall(call, std::move(result));
      });
}

}  // namespace corvanta::host
