#pragma once

#include <array>
#include <optional>
#include <string_view>

// The WireGuard tunnel plug-in's channel, shared by the plug-in (which answers)
// and the app's VPN controller (which calls). Header-only: neither end links
// the other.
namespace corvanta::channels::wireguard_tunnel {

// Method calls. Every argument is a map with the keys below; every reply is
// null unless a method says otherwise.
inline constexpr std::string_view kChannel = "corvanta/wireguard_tunnel";

// {interfaceName, vpnName, appGroup}. A repeated initialise is accepted and
// answers success again (a configuration load and a stage sync may both
// start one).
inline constexpr std::string_view kInitialize = "initialize";
inline constexpr std::string_view kInterfaceNameKey = "interfaceName";
inline constexpr std::string_view kVpnNameKey = "vpnName";
inline constexpr std::string_view kAppGroupKey = "appGroup";

// {serverAddress, wgQuickConfig, providerBundleIdentifier}. Answers once the
// tunnel has been started (not necessarily handshaken); the stage then
// follows through the stage events.
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kServerAddressKey = "serverAddress";
inline constexpr std::string_view kWgQuickConfigKey = "wgQuickConfig";
inline constexpr std::string_view kProviderBundleIdentifierKey = "providerBundleIdentifier";

// No arguments. Stopping a tunnel that is not running succeeds.
inline constexpr std::string_view kStop = "stop";

// No arguments; answers the current stage's wire name (below). A native side
// that answers nothing, or something unknown, is reported as "disconnected".
inline constexpr std::string_view kStage = "stage";

// Stage events: an event channel on which every event is one stage's wire
// name. A native "denied" is sent as "disconnected", an unrecognised native
// value as "noConnection".
inline constexpr std::string_view kStageEventChannel = "corvanta/wireguard_tunnel/stage";

// The eleven tunnel stages, with the names they travel under.
enum class Stage {
  kConnected,
  kConnecting,
  kDisconnecting,
  kDisconnected,
  kWaitingConnection,
  kAuthenticating,
  kReconnect,
  kNoConnection,
  kPreparing,
  kDenied,
  kExiting,
};

inline constexpr std::array<std::pair<Stage, std::string_view>, 11> kStageNames{{
    {Stage::kConnected, "connected"},
    {Stage::kConnecting, "connecting"},
    {Stage::kDisconnecting, "disconnecting"},
    {Stage::kDisconnected, "disconnected"},
    {Stage::kWaitingConnection, "waitingConnection"},
    {Stage::kAuthenticating, "authenticating"},
    {Stage::kReconnect, "reconnect"},
    {Stage::kNoConnection, "noConnection"},
    {Stage::kPreparing, "preparing"},
    {Stage::kDenied, "denied"},
    {Stage::kExiting, "exiting"},
}};

constexpr std::string_view StageName(Stage stage) {
  for (const auto& [s, name] : kStageNames) {
    if (s == stage) return name;
  }
  return "disconnected";
}

// Exact match on the wire name; nothing for any other text.
constexpr std::optional<Stage> StageFromName(std::string_view name) {
  for (const auto& [s, n] : kStageNames) {
    if (n == name) return s;
  }
  return std::nullopt;
}

// Error codes of channel errors. The app turns a channel error into a message
// from its code, message and details together (lower-cased, by fragment), so
// the codes below are chosen to reach the right text, and messages and details
// must not carry the words "permission", "denied", "cancel", "not authorized"
// or "user" (note: "userspace" contains it) unless the error is a permission
// problem.

// The native side of the tunnel (the kernel module and wireguard-go on Linux,
// tunnel.dll on Windows) is not available in this build or on this machine.
// Contains "plugin" and "not found": the app shows its missing-module text.
inline constexpr std::string_view kErrorNativeMissing = "wireguard_plugin_not_found";
// The program lacks the rights to create or configure the tunnel (no
// CAP_NET_ADMIN, not elevated). Contains "permission".
inline constexpr std::string_view kErrorPermission = "permission_denied";
// The wg-quick text was refused: syntax, an unknown or repeated key, a hook
// line (PreUp, PostUp, PreDown, PostDown, SaveConfig). The message names the
// line number and the key, never a key's value. Contains "invalid" and
// "config".
inline constexpr std::string_view kErrorInvalidConfig = "invalid_config";
// Arguments missing or of the wrong type.
inline constexpr std::string_view kErrorBadArgs = "bad_args";
// Start refused or failed for another reason (details say which step).
inline constexpr std::string_view kErrorStartFailed = "start_failed";
// Stop failed; the tunnel may still be up.
inline constexpr std::string_view kErrorStopFailed = "stop_failed";
// A method called before a successful initialise.
inline constexpr std::string_view kErrorNotInitialized = "not_initialized";

}  // namespace corvanta::channels::wireguard_tunnel
