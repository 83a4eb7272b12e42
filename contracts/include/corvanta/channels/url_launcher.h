#pragma once

#include <string_view>

// The URL launcher plug-in's channel. Header-only, shared by both ends.
namespace corvanta::channels::url_launcher {

inline constexpr std::string_view kChannel = "corvanta/url_launcher";

// {url: string}. Answers a bool: whether the system took the address. Only
// absolute http and https addresses with a host are opened; anything else is
// refused with kErrorUnsupportedUrl and never reaches the system.
inline constexpr std::string_view kLaunch = "launch";
inline constexpr std::string_view kUrlKey = "url";

inline constexpr std::string_view kErrorUnsupportedUrl = "unsupported_url";
// The url member is missing or not a string.
inline constexpr std::string_view kErrorBadArgs = "bad_args";

}  // namespace corvanta::channels::url_launcher
