#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

// Brings the WireGuard tunnel up and down on the channel
// "corvanta/wireguard_tunnel" and reports its stage on
// "corvanta/wireguard_tunnel/stage" (see
// corvanta/channels/wireguard_tunnel.h for the methods, arguments, stages and
// error codes). The platform's backend does the work off the UI thread.
void RegisterWireguardTunnelPlugin(corvanta::engine::PluginRegistrar* registrar);
