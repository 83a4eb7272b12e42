#pragma once

#include "corvanta/engine/method_channel.h"
#include "screen_backend.h"

namespace corvanta::plugins {

// Answers the screen-information channel (corvanta/channels/screen_info.h)
// with a backend. The backend must outlive the handler.
class ScreenInfoChannel {
 public:
  ScreenInfoChannel(engine::BinaryMessenger* messenger, const ScreenBackend& backend);

  // A display as it travels on the channel.
  static engine::EncodableMap Encode(const DisplayDescription& display);

 private:
  const ScreenBackend& backend_;
  engine::MethodChannel channel_;
};

}  // namespace corvanta::plugins
