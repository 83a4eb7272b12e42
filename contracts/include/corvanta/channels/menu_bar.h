#pragma once

#include <string_view>

// The tray's channel, called in both directions: the host passes on the tray
// menu's commands and the app tells the host whether its tunnel is up.
// Header-only, shared by both ends.
namespace corvanta::channels::menu_bar {

inline constexpr std::string_view kChannel = "corvanta/menu_bar";

// Host to app, null arguments; the host awaits no answer.
inline constexpr std::string_view kMenuBarConnect = "menuBarConnect";
inline constexpr std::string_view kMenuBarDisconnect = "menuBarDisconnect";
inline constexpr std::string_view kWindowBecameVisible = "windowBecameVisible";

// App to host: {on: bool}, whether the tunnel is connected. Always answered
// with a null success; anything malformed leaves the host's state as it was.
inline constexpr std::string_view kSetVpnState = "setVpnState";
inline constexpr std::string_view kOnKey = "on";

}  // namespace corvanta::channels::menu_bar
