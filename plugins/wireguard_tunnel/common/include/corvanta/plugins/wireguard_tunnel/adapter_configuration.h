#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"

namespace corvanta::plugins::wireguard {

// The layout of the configuration the Windows WireGuard adapter reports
// (x64): an interface record, then per peer a peer record followed by its
// allowed-IP records, each record 8-byte aligned. The Windows backend checks
// these against the real structures at compile time.
namespace adapter_layout {
inline constexpr std::size_t kInterfaceSize = 80;
inline constexpr std::size_t kInterfacePeersCount = 72;
inline constexpr std::size_t kPeerSize = 136;
inline constexpr std::size_t kPeerTxBytes = 104;
inline constexpr std::size_t kPeerLastHandshake = 120;
inline constexpr std::size_t kPeerAllowedIpsCount = 128;
inline constexpr std::size_t kAllowedIpSize = 24;
// The adapter counts time in 100 ns steps since 1601-01-01 UTC.
inline constexpr int64_t kUnixEpochIn1601Seconds = 11644473600;
}  // namespace adapter_layout

// Reads the newest handshake of all peers (seconds since the Unix epoch, 0
// when none yet) and the bytes sent to all of them from the adapter's
// configuration as it came back from the system. Nothing when the bytes do
// not hold the records their counts promise. unix_now is left 0.
std::optional<TunnelSample> ReadAdapterConfiguration(std::span<const uint8_t> bytes);

}  // namespace corvanta::plugins::wireguard
