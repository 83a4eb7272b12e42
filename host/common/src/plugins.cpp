#include "corvanta/host/plugins.h"

namespace corvanta::host {

void RegisterPlugins(engine::ViewController& view, std::span<const PluginEntry> plugins) {
  for (const PluginEntry& plugin : plugins) {
    engine::PluginRegistrar* registrar = view.GetRegistrarForPlugin(plugin.name);
    if (registrar && plugin.register_with) plugin.register_with(registrar);
  }
}

}  // namespace corvanta::host
