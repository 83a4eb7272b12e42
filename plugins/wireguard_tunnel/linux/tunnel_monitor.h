#pragma once

#include <chrono>
#include <cstdint>

namespace corvanta::plugins::wireguard {

// What one look at a running tunnel found.
struct TunnelSample {
  int64_t unix_now = 0;        // seconds
  int64_t last_handshake = 0;  // seconds since the epoch, 0 when none yet (newest of all peers)
  uint64_t tx_bytes = 0;       // sent so far, all peers
};

// Decides the stage of a running tunnel from its samples: connecting until
// the first handshake, then connected; dead when no handshake has come for
// `dead_after` while the tunnel was sending (packets went out after the last
// handshake was already `grace` old) or keeps itself alive by keepalives.
// An idle tunnel is never dead: WireGuard handshakes only when it sends.
// Without `grace`, the packets that ride on a handshake itself would count.
class TunnelMonitor {
 public:
  enum class Verdict { kConnecting, kConnected, kDead };

  TunnelMonitor(std::chrono::seconds dead_after, bool keepalive, int64_t started_unix);

  Verdict Update(const TunnelSample& sample);

  // Seconds without a handshake as of the last sample (since the start when
  // there was none).
  int64_t quiet_seconds() const { return quiet_; }

 private:
  int64_t dead_after_;
  int64_t grace_;
  bool keepalive_;
  int64_t reference_;  // the last handshake, or the start
  bool handshaken_ = false;
  uint64_t tx_baseline_ = 0;
  bool baseline_set_ = false;
  bool sent_since_ = false;
  int64_t quiet_ = 0;
};

}  // namespace corvanta::plugins::wireguard
