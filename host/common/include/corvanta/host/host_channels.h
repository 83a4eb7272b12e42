#pragma once

#include "corvanta/engine/method_channel.h"
#include "corvanta/host/device_channel.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host {

// The host's two channels on the engine's messenger, wired the same way by
// both hosts: the menu-bar channel, whose set-state call sets vpn_on, and
// the device channel, answered by a DeviceChannelHandler that reads vpn_on for
// its status snapshot. Everything passed in must outlive it; destroying it
// removes both handlers.
class HostChannels {
 public:
  HostChannels(engine::BinaryMessenger* messenger, DeviceIdentity& identity,
               OtherVpnDisconnector& disconnector, NativeLog& log, bool& vpn_on);
  HostChannels(const HostChannels&) = delete;
  HostChannels& operator=(const HostChannels&) = delete;

  // For the host's calls to the app (the tray's commands).
  engine::MethodChannel* menu_bar_channel() { return &menu_bar_; }

 private:
  engine::MethodChannel menu_bar_;
  DeviceChannelHandler device_handler_;
  engine::MethodChannel device_;
};

}  // namespace corvanta::host
