#pragma once

#include <array>

#include "corvanta/host/plugins.h"

namespace corvanta::host {

// The four plug-ins both hosts register, in registration order: screen
// information, URL launcher, window management, WireGuard tunnel. An entry's
// function is null where this build has no backend for the plug-in (see
// plugins/CMakeLists.txt); its registrar is still created.
extern const std::array<PluginEntry, 4> kHostPlugins;

}  // namespace corvanta::host
