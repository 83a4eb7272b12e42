#include "window_manager_channel.h"

#include <string>
#include <string_view>
#include <utility>

#include "corvanta/channels/window_manager.h"
#include "corvanta/engine/argument_reader.h"

namespace corvanta::plugins {

namespace wm = channels::window_manager;
using engine::ArgumentReader;
using engine::EncodableMap;
using engine::MethodResult;

WindowManagerChannel::WindowManagerChannel(engine::BinaryMessenger* messenger,
                                           WindowBackend& backend)
    : backend_(backend), channel_(messenger, std::string(wm::kChannel)) {
  channel_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<MethodResult> result) {
        try {
          Handle(call, *result);
        } catch (const engine::ArgumentError& e) {
          result->Error(std::string(wm::kErrorBadArgs), e.what());
        }
      });
}

namespace {

// Methods without arguments that only act, and the queries that answer a
// flag.
constexpr std::pair<std::string_view, void (WindowBackend::*)()> kActions[] = {
    {wm::kMaximize, &WindowBackend::Maximize}, {wm::kUnmaximize, &WindowBackend::Unmaximize},
    {wm::kMinimize, &WindowBackend::Minimize}, {wm::kRestore, &WindowBackend::Restore},
    {wm::kShow, &WindowBackend::Show},         {wm::kFocus, &WindowBackend::Focus},
};
constexpr std::pair<std::string_view, bool (WindowBackend::*)() const> kQueries[] = {
    {wm::kIsFullScreen, &WindowBackend::IsFullScreen},
    {wm::kIsMaximized, &WindowBackend::IsMaximized},
    {wm::kIsMinimized, &WindowBackend::IsMinimized},
};

}  // namespace

void WindowManagerChannel::Handle(const engine::MethodCall& call, MethodResult& result) {
  const std::string& m = call.method;
  if (m == wm::kEnsureInitialized) return result.Success();
  if (!backend_.HasWindow()) {
    return result.Error(std::string(wm::kErrorNoWindow), "the engine has no window");
  }
  if (m == wm::kWaitUntilReadyToShow) return result.Success();
  for (const auto& [name, action] : kActions) {
    if (m == name) {
      (backend_.*action)();
      return result.Success();
    }
  }
  for (const auto& [name, query] : kQueries) {
    if (m == name) return result.Success((backend_.*query)());
  }

  ArgumentReader args(call.arguments);
  if (m == wm::kSetTitleBarStyle) {
    std::string style = args.RequiredString(wm::kTitleBarStyleKey);
    bool buttons = args.OptionalBool(wm::kWindowButtonVisibilityKey).value_or(true);
    backend_.SetTitleBarStyle(
        style == wm::kTitleBarHidden ? TitleBarStyle::kHidden : TitleBarStyle::kNormal, buttons);
    return result.Success();
  }
  if (m == wm::kSetFullScreen) {
    backend_.SetFullScreen(args.RequiredBool(wm::kIsFullScreenKey));
    return result.Success();
  }
  if (m == wm::kGetDevicePixelRatio) return result.Success(backend_.DevicePixelRatio());
  if (m == wm::kSetSize) {
    double width = args.RequiredDouble(wm::kWidthKey);
    double height = args.RequiredDouble(wm::kHeightKey);
    backend_.SetSize(width, height);
    return result.Success();
  }
  if (m == wm::kSetPosition) {
    double x = args.RequiredDouble(wm::kXKey);
    double y = args.RequiredDouble(wm::kYKey);
    backend_.SetPosition(x, y);
    return result.Success();
  }
  if (m == wm::kGetBounds) {
    WindowBounds b = backend_.Bounds();
    return result.Success(EncodableMap{{std::string(wm::kXKey), b.x},
                                       {std::string(wm::kYKey), b.y},
                                       {std::string(wm::kWidthKey), b.width},
                                       {std::string(wm::kHeightKey), b.height}});
  }
  if (m == wm::kSetMinimumSize || m == wm::kSetMaximumSize) {
    double width = args.RequiredDouble(wm::kWidthKey);
    double height = args.RequiredDouble(wm::kHeightKey);
    // Device pixels in, logical pixels for the window.
    double ratio = backend_.DevicePixelRatio() > 0 ? backend_.DevicePixelRatio() : 1.0;
    if (m == wm::kSetMinimumSize) {
      backend_.SetMinimumSize(width / ratio, height / ratio);
    } else {
      backend_.SetMaximumSize(width / ratio, height / ratio);
    }
    return result.Success();
  }
  result.NotImplemented();
}

}  // namespace corvanta::plugins
