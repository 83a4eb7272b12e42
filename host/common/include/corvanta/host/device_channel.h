#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvanta/engine/method_channel.h"
#include "corvanta/host/device_identity.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host {

// Stops VPN connections of other software before the app brings its own
// tunnel up. Blocks until done; true when the part that decides success did.
class OtherVpnDisconnector {
 public:
  virtual ~OtherVpnDisconnector() = default;
  virtual bool DisconnectOtherVpns() = 0;
};

// Runs one command without a window, for at most a few seconds; true when it
// ended with exit code 0 in time. The runner logs each run itself.
class HiddenCommandRunner {
 public:
  virtual ~HiddenCommandRunner() = default;
  virtual bool RunHiddenCommand(const std::string& command_line) = 0;
};

// Runs every command in order, each to its end or its time-out before the
// next; success is the first command's result alone, the others are only
// logged by the runner.
class CommandSequenceDisconnector final : public OtherVpnDisconnector {
 public:
  CommandSequenceDisconnector(HiddenCommandRunner& runner, std::vector<std::string> commands);
  bool DisconnectOtherVpns() override;

 private:
  HiddenCommandRunner& runner_;
  std::vector<std::string> commands_;
};

// The host's answers on the device channel (corvanta/channels/device.h).
// Keeps no state between calls; vpn_on reads the last state the app pushed
// on the menu-bar channel.
class DeviceChannelHandler {
 public:
  DeviceChannelHandler(DeviceIdentity& identity, OtherVpnDisconnector& disconnector, NativeLog& log,
                       std::function<bool()> vpn_on);

  // Answers exactly once before it returns.
  void HandleMethodCall(const engine::MethodCall& call,
                        std::unique_ptr<engine::MethodResult> result);

 private:
  engine::EncodableMap DeviceIdentityRecord();
  void SetDeviceIdentity(const engine::EncodableValue& arguments, engine::MethodResult& result);
  engine::EncodableMap VpnStatusSnapshot() const;

  DeviceIdentity& identity_;
  OtherVpnDisconnector& disconnector_;
  NativeLog& log_;
  std::function<bool()> vpn_on_;
};

}  // namespace corvanta::host
