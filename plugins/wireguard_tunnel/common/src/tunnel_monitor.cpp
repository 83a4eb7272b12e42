/*
 * Measures each sample's silence from one reference time, the start or the newest handshake. The
 * sent-bytes baseline follows the counter until the silence reaches two thirds of the limit; only
 * growth after that counts as sending.
 */
#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"

#include <algorithm>

namespace corvanta::plugins::wireguard {

TunnelMonitor::TunnelMonitor(std::chrono::seconds dead_after, bool keepalive, int64_t started_unix)
    : dead_after_(std::max<int64_t>(1, dead_after.count())),
      renew_after_(dead_after_ * 2 / 3),
      keepalive_(keepalive),
      reference_(started_unix) {}

TunnelMonitor::Verdict TunnelMonitor::Update(const TunnelSample& sample) {
  // The first handshake counts even if it falls in the same second as the start.
  if (sample.last_handshake > 0 && (!handshaken_ || sample.last_handshake > reference_)) {
    // A new handshake: start counting afresh from it.
    handshaken_ = true;
    reference_ = sample.last_handshake;
    sent_since_ = false;
    baseline_set_ = false;
  }
  // A clock set back gives 0, not a negative silence.
  quiet_ = std::max<int64_t>(0, sample.unix_now - reference_);
  // With a limit of 180 s the baseline stops moving at 120 s.
  if (!baseline_set_ || quiet_ < renew_after_) {
    tx_baseline_ = sample.tx_bytes;
    baseline_set_ = true;
  } else if (sample.tx_bytes > tx_baseline_) {
    sent_since_ = true;
  }
  if (quiet_ >= dead_after_ && (keepalive_ || sent_since_)) return Verdict::kDead;
  return handshaken_ ? Verdict::kConnected : Verdict::kConnecting;
}

}  // namespace corvanta::plugins::wireguard
