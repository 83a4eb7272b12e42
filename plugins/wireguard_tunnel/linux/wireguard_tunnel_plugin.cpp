#include <cstdlib>
#include <string>

#include "corvanta/plugins/wireguard_tunnel.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"
#include "linux_tunnel_backend.h"

namespace {

// The lab's tests lower the dead-tunnel threshold through this variable; it
// can only shorten the wait (1 to 180 s), never lengthen it.
constexpr const char* kDeadAfterVariable = "CORVANTA_WG_DEAD_AFTER_SECONDS";

corvanta::plugins::wireguard::LinuxTunnelOptions OptionsFromEnvironment() {
  corvanta::plugins::wireguard::LinuxTunnelOptions options;
  if (const char* text = std::getenv(kDeadAfterVariable)) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && seconds >= 1 && seconds < options.dead_after.count()) {
      options.dead_after = std::chrono::seconds(seconds);
    }
  }
  return options;
}

}  // namespace

void RegisterWireguardTunnelPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta::plugins::wireguard;
  RegisterWireguardTunnelPluginWithBackend(
      registrar, std::make_unique<LinuxTunnelBackend>(MakeLinuxSystem(), OptionsFromEnvironment()));
}
