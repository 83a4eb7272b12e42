#pragma once

#include <array>

#include "corvanta/host/plugins.h"

namespace corvanta::host {

// The four plug-ins every host registers, in registration order: screen
// information, URL launcher, window management, WireGuard tunnel. The
// Windows backends of these libraries are not built yet, so no registration
// function is linked; the Linux host lists its own Qt backends.
inline constexpr std::array<PluginEntry, 4> kHostPlugins{{
    {"screen_info", nullptr},
    {"url_launcher", nullptr},
    {"window_manager", nullptr},
    {"wireguard_tunnel", nullptr},
}};

}  // namespace corvanta::host
