/*
 * Sends the device channel's requests and returns each pending answer unread. No method here is a
 * coroutine: each hands its method name and arguments to call() and returns that future directly,
 * so checking the type of the answer is left to whoever awaits it.
 */
#include "app/core/platform/device_client.h"

#include "corvanta/channels/device.h"

namespace corvanta {

namespace dev = channels::device;

DeviceClient::DeviceClient(engine::BinaryMessenger* messenger)
    : ChannelClient(messenger, dev::kChannel) {}
DeviceClient::~DeviceClient() = default;

async::Future<engine::EncodableValue> DeviceClient::getDeviceIdentity() {
  return call(channel(), dev::kGetDeviceIdentity);
}

// The id is moved into a one-entry map and sent as given; an empty one is not rejected here.
async::Future<engine::EncodableValue> DeviceClient::setDeviceIdentity(std::string stableDeviceId) {
  engine::EncodableValue args = engine::EncodableMap{
      {engine::EncodableValue(std::string(dev::kStableDeviceIdKey)), std::move(stableDeviceId)}};
  return call(channel(), dev::kSetDeviceIdentity, std::move(args));
}

async::Future<engine::EncodableValue> DeviceClient::getVpnStatusSnapshot() {
  return call(channel(), dev::kGetVpnStatusSnapshot);
}

async::Future<engine::EncodableValue> DeviceClient::isVpnActive() {
  return call(channel(), dev::kIsVpnActive);
}

async::Future<engine::EncodableValue> DeviceClient::disconnectOtherVpns() {
  return call(channel(), dev::kDisconnectOtherVpns);
}

}  // namespace corvanta
