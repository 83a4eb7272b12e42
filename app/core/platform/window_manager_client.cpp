#include "app/core/platform/window_manager_client.h"

#include <string>

#include "app/core/async/method_call.h"
#include "app/core/platform/display_geometry.h"
#include "app/core/platform/screen_info_client.h"
#include "corvanta/channels/window_manager.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {
namespace {

namespace wm = channels::window_manager;
using engine::EncodableMap;
using engine::EncodableValue;
using Channel = std::shared_ptr<engine::MethodChannel>;

EncodableValue key(std::string_view k) { return EncodableValue(std::string(k)); }

// Plain functions, not coroutines: they build the call before any suspension
// (GCC 12 mishandles temporaries inside a co_await expression).
async::Future<EncodableValue> call(const Channel& channel, std::string_view method,
                                   EncodableValue args = {}) {
  return async::invokeMethod(*channel, std::string(method), std::move(args));
}

async::Future<bool> askBool(Channel channel, std::string_view method) {
  EncodableValue v = co_await call(channel, method);
  co_return v.Is<bool>() && v.Get<bool>();
}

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

WindowManagerClient::WindowManagerClient(engine::BinaryMessenger* messenger,
                                         std::shared_ptr<ScreenInfoClient> screens)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, std::string(wm::kChannel))),
      screens_(std::move(screens)) {}
WindowManagerClient::~WindowManagerClient() = default;

async::Future<void> WindowManagerClient::ensureInitialized() {
  Channel channel = channel_;
  co_await call(channel, wm::kEnsureInitialized);
}

async::Future<void> WindowManagerClient::waitUntilReadyToShow(
    WindowOptions options, std::function<async::Future<void>()> ready) {
  // Everything used after a suspension lives in this frame.
  Channel channel = channel_;
  std::shared_ptr<ScreenInfoClient> screens = screens_;
  co_await call(channel, wm::kWaitUntilReadyToShow);

  co_await call(channel, wm::kSetTitleBarStyle, titleBarArgs());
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
  std::vector<DisplayInfo> displays = co_await screens->allDisplays();
  DisplayInfo primary = co_await screens->primaryDisplay();
  std::pair<double, double> position =
      centredPosition(options.width, options.height, cursor, displays, primary);
  co_await call(channel, wm::kSetPosition, positionArgs(position.first, position.second));

  // Size limits go to the plug-in in device pixels.
  EncodableValue ratioValue = co_await call(channel, wm::kGetDevicePixelRatio);
  double ratio = ratioValue.Is<double>() ? ratioValue.Get<double>() : 1.0;
  co_await call(channel, wm::kSetMinimumSize,
                sizeArgs(options.width * ratio, options.height * ratio));
  co_await call(channel, wm::kSetMaximumSize,
                sizeArgs(options.width * ratio, options.height * ratio));
  if (ready) co_await ready();
}

async::Future<void> WindowManagerClient::show() {
  Channel channel = channel_;
  co_await call(channel, wm::kShow);
}

async::Future<void> WindowManagerClient::focus() {
  Channel channel = channel_;
  co_await call(channel, wm::kFocus);
}

}  // namespace corvanta
