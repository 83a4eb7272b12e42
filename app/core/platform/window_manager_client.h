#pragma once

#include <functional>
#include <memory>

#include "app/core/async/future.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta {

class ScreenInfoClient;

struct WindowOptions {
  double width = 390;
  double height = 844;
};

// The app's side of the window-management plug-in. Operations run in the
// order asked; each is one call on the plug-in's channel.
class WindowManagerClient {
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
  std::shared_ptr<engine::MethodChannel> channel_;
  std::shared_ptr<ScreenInfoClient> screens_;
};

}  // namespace corvanta
