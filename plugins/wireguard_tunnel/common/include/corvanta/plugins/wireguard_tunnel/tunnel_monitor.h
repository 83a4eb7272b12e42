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
// `dead_after` while the tunnel was sending, or while it keeps itself alive
// by keepalives. "Sending" means packets went out once the last handshake
// was two thirds of `dead_after` old: by then WireGuard renews the session
// whenever it sends (every 2 minutes; 180 s is when it gives a session up),
// so a live server answers within the last third. Packets sent earlier do
// not count: the ones riding on a handshake, the one keepalive WireGuard
// sends 10 s after receiving. An idle tunnel is never dead.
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
  int64_t renew_after_;
  bool keepalive_;
  int64_t reference_;  // the last handshake, or the start
  bool handshaken_ = false;
  uint64_t tx_baseline_ = 0;
  bool baseline_set_ = false;
  bool sent_since_ = false;
  int64_t quiet_ = 0;
};

}  // namespace corvanta::plugins::wireguard
