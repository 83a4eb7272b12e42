#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Display information on the channel of corvanta/channels/screen_info.h.
// Defined by the platform's backend library (corvanta_plugin_screen_info).
void RegisterScreenInfoPlugin(corvanta::engine::PluginRegistrar* registrar);
