#pragma once

#include <string_view>

// The window-management plug-in's channel, acting on the engine's view
// window. Sizes and positions are logical pixels unless a method says
// otherwise; every reply is null unless a method says otherwise.
// Header-only, shared by both ends.
namespace corvanta::channels::window_manager {

inline constexpr std::string_view kChannel = "corvanta/window_manager";

// Answer once the plug-in (ensureInitialized) or the window
// (waitUntilReadyToShow) can be used.
inline constexpr std::string_view kEnsureInitialized = "ensureInitialized";
inline constexpr std::string_view kWaitUntilReadyToShow = "waitUntilReadyToShow";

// {titleBarStyle: kTitleBarNormal or kTitleBarHidden, windowButtonVisibility:
// bool (optional, true when absent)}.
inline constexpr std::string_view kSetTitleBarStyle = "setTitleBarStyle";
inline constexpr std::string_view kTitleBarStyleKey = "titleBarStyle";
inline constexpr std::string_view kWindowButtonVisibilityKey = "windowButtonVisibility";
inline constexpr std::string_view kTitleBarNormal = "normal";
inline constexpr std::string_view kTitleBarHidden = "hidden";

// isFullScreen answers a bool; setFullScreen takes {isFullScreen: bool}.
inline constexpr std::string_view kIsFullScreen = "isFullScreen";
inline constexpr std::string_view kSetFullScreen = "setFullScreen";
inline constexpr std::string_view kIsFullScreenKey = "isFullScreen";

// isMaximized and isMinimized answer a bool; the others take no arguments.
inline constexpr std::string_view kIsMaximized = "isMaximized";
inline constexpr std::string_view kMaximize = "maximize";
inline constexpr std::string_view kUnmaximize = "unmaximize";
inline constexpr std::string_view kIsMinimized = "isMinimized";
inline constexpr std::string_view kMinimize = "minimize";
inline constexpr std::string_view kRestore = "restore";

// Answers a double.
inline constexpr std::string_view kGetDevicePixelRatio = "getDevicePixelRatio";

// setSize {width, height}; setPosition {x, y}; getBounds answers
// {x, y, width, height}. Numbers may be doubles or integers.
inline constexpr std::string_view kSetSize = "setSize";
inline constexpr std::string_view kSetPosition = "setPosition";
inline constexpr std::string_view kGetBounds = "getBounds";
inline constexpr std::string_view kXKey = "x";
inline constexpr std::string_view kYKey = "y";
inline constexpr std::string_view kWidthKey = "width";
inline constexpr std::string_view kHeightKey = "height";

// {width, height} in device pixels.
inline constexpr std::string_view kSetMinimumSize = "setMinimumSize";
inline constexpr std::string_view kSetMaximumSize = "setMaximumSize";

// show restores a minimised window first, then shows and activates it;
// focus brings it to the front.
inline constexpr std::string_view kShow = "show";
inline constexpr std::string_view kFocus = "focus";

// Every method but ensureInitialized fails with kErrorNoWindow while the
// engine has no window; a missing or mistyped member gives kErrorBadArgs.
inline constexpr std::string_view kErrorNoWindow = "no_window";
inline constexpr std::string_view kErrorBadArgs = "bad_args";

}  // namespace corvanta::channels::window_manager
