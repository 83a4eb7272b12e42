#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Window management for the registrar's view window, on the channel of
// corvanta/channels/window_manager.h. Defined by the platform's backend
// library (corvanta_plugin_window_manager).
void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar);
