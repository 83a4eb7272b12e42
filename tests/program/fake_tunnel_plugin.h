#pragma once

namespace corvanta::engine {
class PluginRegistrar;
}

namespace corvanta::testing {

// The real tunnel channel over a backend that brings no interface up: a
// start reports preparing, connecting and, 150 ms later, connected; a stop
// reports disconnecting and disconnected. For running the whole program
// where no tunnel may be made.
void RegisterFakeTunnelPlugin(engine::PluginRegistrar* registrar);

}  // namespace corvanta::testing
