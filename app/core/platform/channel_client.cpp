/*
 * Keeps one method channel behind a shared pointer and forwards calls to it, so that a derived
 * client supplies only the channel name, the method and the arguments.
 */
#include "app/core/platform/channel_client.h"

#include <string>

#include "app/core/async/method_call.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {

ChannelClient::ChannelClient(engine::BinaryMessenger* messenger, std::string_view name)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, std::string(name))) {}

ChannelClient::~ChannelClient() = default;

// Works on the channel passed in and on no member, so a coroutine holding its own copy can still
// call this once the client is gone.
async::Future<engine::EncodableValue> ChannelClient::call(const Channel& channel,
                                                          std::string_view method,
                                                          engine::EncodableValue arguments) {
  return async::invokeMethod(*channel, std::string(method), std::move(arguments));
}

}  // namespace corvanta
