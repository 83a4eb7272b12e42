#pragma once

#include <memory>
#include <string_view>

#include "app/core/async/future.h"
#include "corvanta/engine/encodable_value.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta {

// The app's end of one channel, the base of every <Channel>Client here. An
// operation copies channel() into its frame before its first co_await, so a
// call in flight finishes safely when the client goes first.
class ChannelClient {
 public:
  ChannelClient(const ChannelClient&) = delete;
  ChannelClient& operator=(const ChannelClient&) = delete;

 protected:
  using Channel = std::shared_ptr<engine::MethodChannel>;

  ChannelClient(engine::BinaryMessenger* messenger, std::string_view name);
  ~ChannelClient();

  const Channel& channel() const { return channel_; }

  // One call: the answer, or async::PlatformError / MissingPluginError. A
  // plain function, so the call is built before the caller suspends (GCC 12
  // mishandles temporaries inside a co_await expression).
  static async::Future<engine::EncodableValue> call(const Channel& channel, std::string_view method,
                                                    engine::EncodableValue arguments = {});

 private:
  Channel channel_;
};

}  // namespace corvanta
