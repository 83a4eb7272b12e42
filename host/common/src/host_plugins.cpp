#include "corvanta/host/host_plugins.h"

#include "corvanta/plugins/screen_info.h"
#include "corvanta/plugins/url_launcher.h"
#include "corvanta/plugins/window_manager.h"
#include "corvanta/plugins/wireguard_tunnel.h"

namespace corvanta::host {
namespace {

// CMake defines CORVANTA_PLUGIN_<NAME> for each plug-in library this build
// links; the others are not part of the build and stay null.
#ifdef CORVANTA_PLUGIN_SCREEN_INFO
constexpr PluginRegistrationFunction kScreenInfo = RegisterScreenInfoPlugin;
#else
constexpr PluginRegistrationFunction kScreenInfo = nullptr;
#endif
#ifdef CORVANTA_PLUGIN_URL_LAUNCHER
constexpr PluginRegistrationFunction kUrlLauncher = RegisterUrlLauncherPlugin;
#else
constexpr PluginRegistrationFunction kUrlLauncher = nullptr;
#endif
#ifdef CORVANTA_PLUGIN_WINDOW_MANAGER
constexpr PluginRegistrationFunction kWindowManager = RegisterWindowManagerPlugin;
#else
constexpr PluginRegistrationFunction kWindowManager = nullptr;
#endif
#ifdef CORVANTA_PLUGIN_WIREGUARD_TUNNEL
constexpr PluginRegistrationFunction kWireguardTunnel = RegisterWireguardTunnelPlugin;
#else
constexpr PluginRegistrationFunction kWireguardTunnel = nullptr;
#endif

}  // namespace

const std::array<PluginEntry, 4> kHostPlugins{{
    {"screen_info", kScreenInfo},
    {"url_launcher", kUrlLauncher},
    {"window_manager", kWindowManager},
    {"wireguard_tunnel", kWireguardTunnel},
}};

}  // namespace corvanta::host
