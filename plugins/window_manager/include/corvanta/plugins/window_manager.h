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
