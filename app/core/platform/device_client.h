#pragma once

#include <string>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"

namespace corvanta {

// The host's device channel: the device identity and the machine's VPN
// status. Answers are handed over as they came; each caller reads what it
// relies on and decides how lenient to be. Failures are
// async::PlatformError / MissingPluginError.
class DeviceClient : public ChannelClient {
 public:
  explicit DeviceClient(engine::BinaryMessenger* messenger);
  ~DeviceClient();

  // The identity record (a map of texts), or whatever the host answered.
  async::Future<engine::EncodableValue> getDeviceIdentity();
  // The host's success flag, or whatever it answered.
  async::Future<engine::EncodableValue> setDeviceIdentity(std::string stableDeviceId);
  // A map of the VPN status, or whatever the host answered.
  async::Future<engine::EncodableValue> getVpnStatusSnapshot();
  // The older single-flag status read: a bool or nothing.
  async::Future<engine::EncodableValue> isVpnActive();
  // Stops other software's VPN connections; the host's success flag.
  async::Future<engine::EncodableValue> disconnectOtherVpns();
};

}  // namespace corvanta
