#pragma once

namespace corvanta {

// The plug-ins' channels. Each plug-in owns one and answers on it.
inline constexpr const char* kWindowManagerChannel = "corvanta/window_manager";
inline constexpr const char* kScreenInfoChannel = "corvanta/screen_info";
inline constexpr const char* kUrlLauncherChannel = "corvanta/url_launcher";

}  // namespace corvanta
