/*
 * Walks the adapter's variable-length records once, front to back, and folds all peers into one
 * sample: sent bytes add up and the newest handshake wins. Each record is measured against the
 * bytes left before it is read, so a cut-off buffer gives nothing rather than a partial sum.
 */
#include "corvanta/plugins/wireguard_tunnel/adapter_configuration.h"

#include <algorithm>
#include <cstring>

namespace corvanta::plugins::wireguard {
namespace {

// Copies instead of casting, since the buffer need not be aligned for T. The caller checks the
// bounds.
template <typename T>
T Load(std::span<const uint8_t> bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// 0 stays 0, meaning no handshake. For example 116444736010000000 ticks are 11644473601 s, which
// gives Unix second 1.
int64_t UnixSeconds(uint64_t ticks) {
  if (ticks == 0) return 0;
  const int64_t seconds =
      static_cast<int64_t>(ticks / 10'000'000) - adapter_layout::kUnixEpochIn1601Seconds;
  // A time before 1970 is no handshake this program could have seen.
  return std::max<int64_t>(seconds, 0);
}

}  // namespace

std::optional<TunnelSample> ReadAdapterConfiguration(std::span<const uint8_t> bytes) {
  using namespace adapter_layout;
  if (bytes.size() < kInterfaceSize) return std::nullopt;
  const uint32_t peers = Load<uint32_t>(bytes, kInterfacePeersCount);
  TunnelSample sample;
  std::size_t at = kInterfaceSize;
  for (uint32_t i = 0; i < peers; ++i) {
    // `at` never passes the end, so this subtraction cannot wrap.
    if (bytes.size() - at < kPeerSize) return std::nullopt;
    const std::span<const uint8_t> peer = bytes.subspan(at, kPeerSize);
    sample.tx_bytes += Load<uint64_t>(peer, kPeerTxBytes);
    sample.last_handshake =
        std::max(sample.last_handshake, UnixSeconds(Load<uint64_t>(peer, kPeerLastHandshake)));
    const uint64_t allowed = Load<uint32_t>(peer, kPeerAllowedIpsCount);
    at += kPeerSize;
    // In 64 bits the product cannot wrap for a 32-bit count.
    if (allowed * kAllowedIpSize > bytes.size() - at) return std::nullopt;
    at += static_cast<std::size_t>(allowed * kAllowedIpSize);
  }
  return sample;
}

}  // namespace corvanta::plugins::wireguard
