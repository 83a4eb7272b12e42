#pragma once

#include <span>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/view_controller.h"

namespace corvanta::host {

using PluginRegistrationFunction = void (*)(engine::PluginRegistrar* registrar);

// One plug-in library: its own name (which picks its registrar) and the one
// registration function it exports. A null function means the library is
// not part of this build; its registrar is still created, so the order of
// names stays the same in every build.
struct PluginEntry {
  const char* name;
  PluginRegistrationFunction register_with;
};

// Registers the plug-ins in the given order, each with the registrar the
// engine returns for its name.
void RegisterPlugins(engine::ViewController& view, std::span<const PluginEntry> plugins);

}  // namespace corvanta::host
