/*
 * Turns window operations into calls on the window-management channel, with names and keys taken
 * from the shared channel definitions. Small builders make the argument maps, askBool() reads
 * state flags, and centredPosition() does the placement arithmetic. The order inside
 * waitUntilReadyToShow() matters: normal state, size, position, then limits, each awaited before
 * the next. Showing and focusing are separate single calls that it does not make.
 */
#include "app/core/platform/window_manager_client.h"

#include <string>

#include "app/core/platform/display_geometry.h"
#include "app/core/platform/screen_info_client.h"
#include "corvanta/channels/window_manager.h"

namespace corvanta {
namespace {

namespace wm = channels::window_manager;
using engine::EncodableMap;
using engine::EncodableValue;

EncodableValue key(std::string_view k) { return EncodableValue(std::string(k)); }

EncodableValue sizeArgs(double w, double h) {
  return EncodableMap{{key(wm::kWidthKey), w}, {key(wm::kHeightKey), h}};
}

EncodableValue positionArgs(double x, double y) {
  return EncodableMap{{key(wm::kXKey), x}, {key(wm::kYKey), y}};
}

EncodableValue titleBarArgs() {
  return EncodableMap{{key(wm::kTitleBarStyleKey), std::string(wm::kTitleBarNormal)},
                      {key(wm::kWindowButtonVisibilityKey), true}};
}

EncodableValue fullScreenOffArgs() { return EncodableMap{{key(wm::kIsFullScreenKey), false}}; }

}  // namespace

// `screens` is shared with the caller and must not be null, as it is used without a check.
WindowManagerClient::WindowManagerClient(engine::BinaryMessenger* messenger,
                                         std::shared_ptr<ScreenInfoClient> screens)
    : ChannelClient(messenger, wm::kChannel), screens_(std::move(screens)) {}

// The channel is copied into this coroutine's frame, but `method` is only a view, so its text must
// outlive the call; the callers here pass channel constants. A reply that is not a boolean reads
// as false.
async::Future<bool> WindowManagerClient::askBool(Channel channel, std::string_view method) {
  EncodableValue v = co_await call(channel, method);
  co_return v.Is<bool>() && v.Get<bool>();
}
WindowManagerClient::~WindowManagerClient() = default;

async::Future<void> WindowManagerClient::ensureInitialized() {
  Channel channel = this->channel();
  co_await call(channel, wm::kEnsureInitialized);
}

// An exception from any step but the pointer query stops the sequence where it is, leaving earlier
// changes in place and `ready` not run.
async::Future<void> WindowManagerClient::waitUntilReadyToShow(
    WindowOptions options, std::function<async::Future<void>()> ready) {
  // Everything used after a suspension lives in this frame.
  Channel channel = this->channel();
  std::shared_ptr<ScreenInfoClient> screens = screens_;
  co_await call(channel, wm::kWaitUntilReadyToShow);

  co_await call(channel, wm::kSetTitleBarStyle, titleBarArgs());
  // Full screen, maximised and minimised are undone before the size is set, each only if the
  // plug-in reports it.
  if (co_await askBool(channel, wm::kIsFullScreen)) {
    co_await call(channel, wm::kSetFullScreen, fullScreenOffArgs());
  }
  if (co_await askBool(channel, wm::kIsMaximized)) co_await call(channel, wm::kUnmaximize);
  if (co_await askBool(channel, wm::kIsMinimized)) co_await call(channel, wm::kRestore);
  co_await call(channel, wm::kSetSize, sizeArgs(options.width, options.height));

  std::optional<std::pair<double, double>> cursor;
  try {
    cursor = co_await screens->cursorScreenPoint();
  } catch (const std::exception&) {
    // Without a pointer position the primary display is used.
  }
  // Unlike the pointer, these two replies are required: if either query throws, the window is not
  // moved and no limits are set.
  std::vector<DisplayInfo> displays = co_await screens->allDisplays();
  DisplayInfo primary = co_await screens->primaryDisplay();
  std::pair<double, double> position =
      centredPosition(options.width, options.height, cursor, displays, primary);
  co_await call(channel, wm::kSetPosition, positionArgs(position.first, position.second));

  // Size limits go to the plug-in in device pixels.
  EncodableValue ratioValue = co_await call(channel, wm::kGetDevicePixelRatio);
  // Anything but a double is treated as a ratio of 1.0, so the limits then equal the logical size.
  double ratio = ratioValue.Is<double>() ? ratioValue.Get<double>() : 1.0;
  // Equal minimum and maximum keep the window from being resized: at a ratio of 2 the size 390 x
  // 844 gives 780 x 1688 for both.
  co_await call(channel, wm::kSetMinimumSize,
                sizeArgs(options.width * ratio, options.height * ratio));
  co_await call(channel, wm::kSetMaximumSize,
                sizeArgs(options.width * ratio, options.height * ratio));
  // Awaited as the final step, so the future completes after `ready` does and carries its
  // exception, if it throws.
  if (ready) co_await ready();
}

async::Future<void> WindowManagerClient::show() {
  Channel channel = this->channel();
  co_await call(channel, wm::kShow);
}

async::Future<void> WindowManagerClient::focus() {
  Channel channel = this->channel();
  co_await call(channel, wm::kFocus);
}

}  // namespace corvanta
