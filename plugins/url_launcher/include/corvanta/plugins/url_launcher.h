#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Opens web addresses with the system's default handler, on the channel of
// corvanta/channels/url_launcher.h. Defined by the platform's backend
// library (corvanta_plugin_url_launcher).
void RegisterUrlLauncherPlugin(corvanta::engine::PluginRegistrar* registrar);
