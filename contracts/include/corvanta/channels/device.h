#pragma once

#include <string_view>

// The host's device channel: the app calls, the host answers. Header-only,
// shared by both ends.
namespace corvanta::channels::device {

inline constexpr std::string_view kChannel = "corvanta/device";

// No arguments. Answers the device identity record: a map of the five
// string keys below.
inline constexpr std::string_view kGetDeviceIdentity = "getDeviceIdentity";
inline constexpr std::string_view kStableDeviceIdKey = "stable_device_id";
inline constexpr std::string_view kDeviceFingerprintKey = "device_fingerprint";
inline constexpr std::string_view kSourceKey = "source";
inline constexpr std::string_view kIntegrityStatusKey = "integrity_status";
inline constexpr std::string_view kDeviceNameKey = "device_name";

// {stable_device_id: string}. Answers a bool: the id was stored in at least
// one of its two copies. A missing, mistyped or blank id is refused with
// kErrorBadArgs and kErrorBadArgsMessage.
inline constexpr std::string_view kSetDeviceIdentity = "setDeviceIdentity";
inline constexpr std::string_view kErrorBadArgs = "device_identity_bad_args";
inline constexpr std::string_view kErrorBadArgsMessage = "stable_device_id is required";

// No arguments. Answers a map: our_vpn_active (bool), any_vpn_active (bool),
// our_status (string, kStatusConnected or kStatusDisconnected). The app also
// reads last_disconnect_error and shared_status, which the host never sends.
inline constexpr std::string_view kGetVpnStatusSnapshot = "getVpnStatusSnapshot";
inline constexpr std::string_view kOurVpnActiveKey = "our_vpn_active";
inline constexpr std::string_view kAnyVpnActiveKey = "any_vpn_active";
inline constexpr std::string_view kOurStatusKey = "our_status";
inline constexpr std::string_view kLastDisconnectErrorKey = "last_disconnect_error";
inline constexpr std::string_view kSharedStatusKey = "shared_status";
inline constexpr std::string_view kStatusConnected = "connected";
inline constexpr std::string_view kStatusDisconnected = "disconnected";

// No arguments. Stops other software's VPN connections, blocking the host
// while it runs; answers a bool (the part that decides success worked).
inline constexpr std::string_view kDisconnectOtherVpns = "disconnectOtherVpns";

// The app's fallback when the snapshot fails; the host does not implement it
// and answers "not implemented".
inline constexpr std::string_view kIsVpnActive = "isVpnActive";

}  // namespace corvanta::channels::device
