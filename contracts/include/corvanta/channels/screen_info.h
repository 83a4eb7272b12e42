#pragma once

#include <string_view>

// The screen-information plug-in's channel. Positions and sizes are logical
// pixels of the virtual desktop. Header-only, shared by both ends.
namespace corvanta::channels::screen_info {

inline constexpr std::string_view kChannel = "corvanta/screen_info";

// No arguments. Answers {x, y}, the mouse pointer's position.
inline constexpr std::string_view kGetCursorScreenPoint = "getCursorScreenPoint";
// No arguments. Answers one display; kErrorNoDisplay when there is none.
inline constexpr std::string_view kGetPrimaryDisplay = "getPrimaryDisplay";
// No arguments. Answers a list of displays.
inline constexpr std::string_view kGetAllDisplays = "getAllDisplays";

// A display: {id, name, x, y, width, height, visibleX, visibleY,
// visibleWidth, visibleHeight, scaleFactor}; numbers are doubles. The
// visible area leaves out panels, task bars and docks.
inline constexpr std::string_view kIdKey = "id";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kXKey = "x";
inline constexpr std::string_view kYKey = "y";
inline constexpr std::string_view kWidthKey = "width";
inline constexpr std::string_view kHeightKey = "height";
inline constexpr std::string_view kVisibleXKey = "visibleX";
inline constexpr std::string_view kVisibleYKey = "visibleY";
inline constexpr std::string_view kVisibleWidthKey = "visibleWidth";
inline constexpr std::string_view kVisibleHeightKey = "visibleHeight";
inline constexpr std::string_view kScaleFactorKey = "scaleFactor";

inline constexpr std::string_view kErrorNoDisplay = "no_display";

}  // namespace corvanta::channels::screen_info
