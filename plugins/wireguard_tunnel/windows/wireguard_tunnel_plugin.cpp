/*
 * Registers the plugin with a Windows backend that uses the default options; ownership of the
 * backend passes to the registration call.
 */
#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/wireguard_tunnel.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"
#include "windows_tunnel_backend.h"

void RegisterWireguardTunnelPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta::plugins::wireguard;
  RegisterWireguardTunnelPluginWithBackend(registrar, std::make_unique<WindowsTunnelBackend>());
}
