#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Window management on the channel "corvanta/window_manager", for the
// registrar's view window. Methods (sizes and positions in logical pixels
// unless said otherwise; every reply is null unless given):
//   ensureInitialized, waitUntilReadyToShow (answers once there is a window),
//   setTitleBarStyle {titleBarStyle: "normal"|"hidden", windowButtonVisibility: bool},
//   isFullScreen -> bool, setFullScreen {isFullScreen: bool},
//   isMaximized -> bool, maximize, unmaximize, isMinimized -> bool, minimize, restore,
//   getDevicePixelRatio -> double,
//   setSize {width, height}, setPosition {x, y}, getBounds -> {x, y, width, height},
//   setMinimumSize / setMaximumSize {width, height} in device pixels,
//   show (restores a minimised window first, then activates), focus.
// Errors: "no_window" without a view, "bad_args" for missing or wrong members.
void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar);

namespace corvanta::plugins {

// A host that keeps the window off the screen until the app's first frame
// (Qt Quick draws only into a mapped, exposed window) sets this dynamic
// property on the window: a QPoint, the position the window moves to on that
// frame. While it is set, setPosition only changes it and getBounds reports
// it, so no request brings the window onto the screen early.
inline constexpr char kPendingPositionProperty[] = "corvantaPendingPosition";

}  // namespace corvanta::plugins
