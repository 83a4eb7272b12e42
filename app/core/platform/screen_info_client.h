#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"
#include "app/core/platform/display_geometry.h"

namespace corvanta {

// The app's side of the screen-information plug-in. A reply without the
// members it needs fails with engine::ArgumentError naming the member.
class ScreenInfoClient : public ChannelClient {
 public:
  explicit ScreenInfoClient(engine::BinaryMessenger* messenger);
  ~ScreenInfoClient();
  async::Future<std::pair<double, double>> cursorScreenPoint();
  async::Future<DisplayInfo> primaryDisplay();
  async::Future<std::vector<DisplayInfo>> allDisplays();

  // One display as it travels on the channel.
  static DisplayInfo parseDisplay(const engine::EncodableValue& value);
};

}  // namespace corvanta
