#pragma once

#include <functional>
#include <memory>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"

namespace corvanta {

class ScreenInfoClient;

struct WindowOptions {
  double width = 390;
  double height = 844;
};

// The app's side of the window-management plug-in. Operations run in the
// order asked; each is one call on the plug-in's channel.
class WindowManagerClient : public ChannelClient {
 public:
  WindowManagerClient(engine::BinaryMessenger* messenger,
                      std::shared_ptr<ScreenInfoClient> screens);
  ~WindowManagerClient();

  async::Future<void> ensureInitialized();
  // Waits until the window can be shown, brings it back to a normal state
  // (title bar, not full screen, not maximised, not minimised), sizes it,
  // centres it on the pointer's display and fixes its minimum and maximum
  // size; then runs `ready`.
  async::Future<void> waitUntilReadyToShow(WindowOptions options,
                                           std::function<async::Future<void>()> ready);
  async::Future<void> show();
  async::Future<void> focus();

 private:
  // A yes/no query; anything but a bool reads as no.
  static async::Future<bool> askBool(Channel channel, std::string_view method);

  std::shared_ptr<ScreenInfoClient> screens_;
};

}  // namespace corvanta
