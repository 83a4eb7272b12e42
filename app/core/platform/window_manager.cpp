/*
 * Prepares, shows and focuses the app window through the window-management plug-in, using display
 * data from the screen-information plug-in. Loosely typed replies are turned into plain values by
 * number(), asMap() and parseDisplay(), which throw when a needed map or member is absent.
 * waitUntilReadyToShow() is the main path: it resets the window's state, sizes it, feeds pointer
 * and displays to centredPosition(), then moves the window and fixes its limits. Each request is
 * awaited before the next is sent, and the coroutines copy the shared pointers they need into
 * their frames before the first wait.
 */
#include "app/core/platform/window_manager.h"

#include <cmath>
#include <stdexcept>

#include "app/core/async/method_call.h"
#include "app/core/platform/platform_channels.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using Channel = std::shared_ptr<engine::MethodChannel>;

// Takes either number form, since a whole value such as 1920 may be encoded as an integer; that
// one is widened to double. A missing member throws with its key in the message.
double number(const EncodableMap& map, const char* key) {
  const EncodableValue* v = engine::FindKey(map, key);
  if (!v) throw std::runtime_error(std::string("missing member ") + key);
  if (auto d = v->GetIf<double>()) return *d;
  return static_cast<double>(v->LongValue());
}

// The result refers into `v`, so `v` must outlive it; callers pass a named reply or a parameter,
// never a temporary.
const EncodableMap& asMap(const EncodableValue& v) {
  auto* map = v.GetIf<EncodableMap>();
  if (!map) throw std::runtime_error("expected a map");
  return *map;
}

// Only the rectangle is mandatory. An id that is absent or not text leaves the empty default, and
// a missing scale factor leaves 1.0.
DisplayInfo parseDisplay(const EncodableValue& value) {
  const auto& map = asMap(value);
  DisplayInfo d;
  if (auto id = engine::FindKey(map, "id"); id && id->Is<std::string>())
    d.id = id->Get<std::string>();
  d.bounds = {number(map, "x"), number(map, "y"), number(map, "width"), number(map, "height")};
  // The visible width decides for all four members: when it is there, a missing partner throws;
  // when it is not, `visible` stays empty.
  if (engine::FindKey(map, "visibleWidth")) {
    d.visible = Rect{number(map, "visibleX"), number(map, "visibleY"), number(map, "visibleWidth"),
                     number(map, "visibleHeight")};
  }
  if (engine::FindKey(map, "scaleFactor")) d.scaleFactor = number(map, "scaleFactor");
  return d;
}

// Plain functions, not coroutines: they build the call before any suspension.
async::Future<EncodableValue> call(const Channel& channel, std::string method,
                                   EncodableValue args = {}) {
  return async::invokeMethod(*channel, method, std::move(args));
}

// The channel is taken by value because this is a coroutine: a reference parameter could dangle
// while the reply is pending. A reply that is not a boolean counts as false, so the caller then
// leaves that window state alone.
async::Future<bool> askBool(Channel channel, std::string method) {
  EncodableValue v = co_await call(channel, std::move(method));
  co_return v.Is<bool>() && v.Get<bool>();
}

// Building the map in a plain function keeps string literals out of the temporaries of a co_await
// expression.
EncodableValue sizeArgs(double w, double h) { return EncodableMap{{"width", w}, {"height", h}}; }

EncodableValue positionArgs(double x, double y) { return EncodableMap{{"x", x}, {"y", y}}; }

}  // namespace

// `displays` may be empty, and a cursor may be absent or lie outside every display; in each of
// these cases the primary display is kept.
std::pair<double, double> centredPosition(double windowWidth, double windowHeight,
                                          std::optional<std::pair<double, double>> cursor,
                                          const std::vector<DisplayInfo>& displays,
                                          const DisplayInfo& primary) {
  const DisplayInfo* target = &primary;
  if (cursor) {
    for (const auto& d : displays) {
      // The pointer is matched against the full bounds, so one resting on a task bar still selects
      // its display, although centring below prefers the visible area.
      if (d.bounds.contains(cursor->first, cursor->second)) {
        target = &d;
        break;
      }
    }
  }
  // For a visible area of 1440 x 875 at 1920,25 and a 390 x 844 window, x is 1920 + 525 = 2445 and
  // y is 25 + 15.5 = 40.5, rounded to 41. A window larger than the area gets a corner above or
  // left of it.
  Rect area = target->visible.value_or(target->bounds);
  return {std::round(area.x + (area.width - windowWidth) / 2),
          std::round(area.y + (area.height - windowHeight) / 2)};
}

ScreenInfoClient::ScreenInfoClient(engine::BinaryMessenger* messenger)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, kScreenInfoChannel)) {}
ScreenInfoClient::~ScreenInfoClient() = default;

// Throws when the reply is not a map or lacks a coordinate; waitUntilReadyToShow() catches that
// and goes on without a pointer.
async::Future<std::pair<double, double>> ScreenInfoClient::cursorScreenPoint() {
  Channel channel = channel_;
  EncodableValue v = co_await call(channel, "getCursorScreenPoint");
  const auto& map = asMap(v);
  co_return std::pair<double, double>{number(map, "x"), number(map, "y")};
}

async::Future<DisplayInfo> ScreenInfoClient::primaryDisplay() {
  Channel channel = channel_;
  EncodableValue v = co_await call(channel, "getPrimaryDisplay");
  co_return parseDisplay(v);
}

// A reply that is not a list gives an empty vector, which makes centring use the primary display.
// A malformed entry throws and loses the whole list.
async::Future<std::vector<DisplayInfo>> ScreenInfoClient::allDisplays() {
  Channel channel = channel_;
  EncodableValue v = co_await call(channel, "getAllDisplays");
  std::vector<DisplayInfo> out;
  if (auto* list = v.GetIf<engine::EncodableList>()) {
    for (const auto& d : *list) out.push_back(parseDisplay(d));
  }
  co_return out;
}

// `screens` must not be null: waitUntilReadyToShow() uses it unchecked.
WindowManagerClient::WindowManagerClient(engine::BinaryMessenger* messenger,
                                         std::shared_ptr<ScreenInfoClient> screens)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, kWindowManagerChannel)),
      screens_(std::move(screens)) {}
WindowManagerClient::~WindowManagerClient() = default;

async::Future<void> WindowManagerClient::ensureInitialized() {
  Channel channel = channel_;
  co_await call(channel, "ensureInitialized");
}

// Both parameters are taken by value and so live in the frame. Apart from the pointer query, a
// step that throws ends the sequence: the later steps and `ready` are skipped, and the error
// reaches whoever awaits the future.
async::Future<void> WindowManagerClient::waitUntilReadyToShow(
    WindowOptions options, std::function<async::Future<void>()> ready) {
  // Everything used after a suspension lives in this frame. Call arguments
  // are built as named values first: GCC 12 miscompiles string literals in
  // temporaries inside a co_await expression.
  Channel channel = channel_;
  std::shared_ptr<ScreenInfoClient> screens = screens_;
  co_await call(channel, "waitUntilReadyToShow");

  EncodableValue titleBar =
      EncodableMap{{EncodableValue("titleBarStyle"), EncodableValue("normal")},
                   {EncodableValue("windowButtonVisibility"), EncodableValue(true)}};
  co_await call(channel, "setTitleBarStyle", titleBar);
  // Each special state is queried first and undone only if it is set. All three come before
  // setSize, so that the size is applied to a window in its normal state.
  if (co_await askBool(channel, "isFullScreen")) {
    EncodableValue off = EncodableMap{{EncodableValue("isFullScreen"), EncodableValue(false)}};
    co_await call(channel, "setFullScreen", off);
  }
  if (co_await askBool(channel, "isMaximized")) co_await call(channel, "unmaximize");
  if (co_await askBool(channel, "isMinimized")) co_await call(channel, "restore");
  co_await call(channel, "setSize", sizeArgs(options.width, options.height));

  std::optional<std::pair<double, double>> cursor;
  // Only the pointer query is guarded, because it alone has a fallback; errors from the two
  // display queries below pass through.
  try {
    cursor = co_await screens->cursorScreenPoint();
  } catch (const std::exception&) {
    // Without a pointer position the primary display is used.
  }
  std::vector<DisplayInfo> displays = co_await screens->allDisplays();
  DisplayInfo primary = co_await screens->primaryDisplay();
  // Works with the same unscaled size that went to setSize, to match the logical pixels of the
  // display rectangles.
  std::pair<double, double> position =
      centredPosition(options.width, options.height, cursor, displays, primary);
  co_await call(channel, "setPosition", positionArgs(position.first, position.second));

  // Size limits go to the plug-in in device pixels.
  EncodableValue ratioValue = co_await call(channel, "getDevicePixelRatio");
  // A reply that is not a double counts as 1.0. The ratio is asked for after the move, which
  // matters where displays differ in scale.
  double ratio = ratioValue.Is<double>() ? ratioValue.Get<double>() : 1.0;
  // Both limits get the same numbers, which pins the window to one size: at a ratio of 1.5 the
  // default 390 x 844 becomes 585 x 1266.
  co_await call(channel, "setMinimumSize", sizeArgs(options.width * ratio, options.height * ratio));
  co_await call(channel, "setMaximumSize", sizeArgs(options.width * ratio, options.height * ratio));
  // Runs last, when the window is sized, placed and limited; the returned future completes only
  // after it. An empty function is skipped.
  if (ready) co_await ready();
}

// Does no preparation of its own, and waitUntilReadyToShow() calls neither this nor focus(), so
// showing is up to the caller or its `ready` function.
async::Future<void> WindowManagerClient::show() {
  Channel channel = channel_;
  co_await call(channel, "show");
}

async::Future<void> WindowManagerClient::focus() {
  Channel channel = channel_;
  co_await call(channel, "focus");
}

}  // namespace corvanta
