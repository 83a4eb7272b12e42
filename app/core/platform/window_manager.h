#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/future.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One display as the screen-information plug-in describes it, in logical
// pixels of the virtual desktop.
struct DisplayInfo {
  std::string id;
  Rect bounds;
  std::optional<Rect> visible;  // without task bars and docks, where known
  double scaleFactor = 1.0;
};

// The top-left corner that centres a window of the given size on the display
// holding the point, else on the primary display; the visible area is used
// where it is known.
std::pair<double, double> centredPosition(double windowWidth, double windowHeight,
                                          std::optional<std::pair<double, double>> cursor,
                                          const std::vector<DisplayInfo>& displays,
                                          const DisplayInfo& primary);

class ScreenInfoClient {
 public:
  explicit ScreenInfoClient(engine::BinaryMessenger* messenger);
  ~ScreenInfoClient();
  async::Future<std::pair<double, double>> cursorScreenPoint();
  async::Future<DisplayInfo> primaryDisplay();
  async::Future<std::vector<DisplayInfo>> allDisplays();

 private:
  std::shared_ptr<engine::MethodChannel> channel_;
};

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
