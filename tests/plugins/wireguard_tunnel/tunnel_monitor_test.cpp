// What a running tunnel's samples mean, on both platforms: the dead-tunnel
// rule on made-up samples, and the Windows adapter's configuration read into
// a sample.
#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corvanta/plugins/wireguard_tunnel/adapter_configuration.h"

namespace corvanta::plugins::wireguard {
namespace {

using Verdict = TunnelMonitor::Verdict;

// Feeds each case's samples to a monitor in time order and checks the verdict after every one. A
// handshake time of 0 means there has been none yet, and the quiet time then counts from the
// start.
TEST(TunnelMonitorTest, DeadOnlyWhenQuietWhileSendingOrKeepingAlive) {
  struct Step {
    int64_t now, handshake;
    uint64_t tx;
    Verdict expected;
  };
  struct Case {
    const char* name;
    bool keepalive;
    std::vector<Step> steps;
  };
  const int64_t t0 = 1000;  // start; threshold 60 s, so sending counts from 40 s on
  // In the dead-at-the-threshold case the handshake is at t0 + 1. Bytes grow at t0 + 45, 44 s
  // later and so past the 40 s mark; at t0 + 60 the quiet time is 59 s and still passes, at t0 +
  // 61 it is 60 s and the tunnel is dead. In the idle case the last growth comes 10 s after the
  // handshake, so even t0 + 500 stays connected.
  const Case cases[] = {
      {"connecting until the first handshake",
       false,
       {{t0, 0, 0, Verdict::kConnecting}, {t0 + 1, t0 + 1, 148, Verdict::kConnected}}},
      {"idle after an exchange is never dead",
       false,
       {{t0 + 1, t0 + 1, 300, Verdict::kConnected},
        {t0 + 3, t0 + 1, 400, Verdict::kConnected},   // the packet that rode on the handshake
        {t0 + 11, t0 + 1, 432, Verdict::kConnected},  // WireGuard's one keepalive after a reply
        {t0 + 500, t0 + 1, 432, Verdict::kConnected}}},
      {"sending without a new handshake is dead at the threshold",
       false,
       {{t0 + 1, t0 + 1, 300, Verdict::kConnected},
        {t0 + 30, t0 + 1, 900, Verdict::kConnected},
        {t0 + 45, t0 + 1, 1000, Verdict::kConnected},
        {t0 + 60, t0 + 1, 1000, Verdict::kConnected},
        {t0 + 61, t0 + 1, 1000, Verdict::kDead}}},
      {"a fresh handshake resets the count",
       false,
       {{t0 + 1, t0 + 1, 300, Verdict::kConnected},
        {t0 + 45, t0 + 1, 900, Verdict::kConnected},
        {t0 + 47, t0 + 46, 1200, Verdict::kConnected},
        {t0 + 100, t0 + 46, 1200, Verdict::kConnected}}},
      {"keepalive makes silence dead",
       true,
       {{t0 + 1, t0 + 1, 300, Verdict::kConnected},
        {t0 + 60, t0 + 1, 300, Verdict::kConnected},
        {t0 + 61, t0 + 1, 300, Verdict::kDead}}},
      {"never handshaking while retrying is dead too",
       false,
       {{t0, 0, 148, Verdict::kConnecting},
        {t0 + 20, 0, 444, Verdict::kConnecting},
        {t0 + 45, 0, 592, Verdict::kConnecting},
        {t0 + 60, 0, 888, Verdict::kDead}}},
      {"never handshaking and never sending is not",
       false,
       {{t0, 0, 0, Verdict::kConnecting}, {t0 + 600, 0, 0, Verdict::kConnecting}}},
  };
  for (const Case& c : cases) {
    // A new monitor for each case, because verdicts depend on earlier samples and would leak from
    // one case into the next.
    TunnelMonitor monitor(std::chrono::seconds(60), c.keepalive, t0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(monitor.Update({s.now, s.handshake, s.tx}), s.expected) << c.name << ", step " << i;
    }
  }
}

// An adapter configuration as the system hands it back: the interface, then
// each peer with its allowed IPs.
class AdapterBlob {
 public:
  // Starts from nonzero filler, so a field read at a wrong offset gives an odd value instead of a
  // believable zero.
  AdapterBlob() : bytes_(adapter_layout::kInterfaceSize, 0xAB) { Put<uint32_t>(72, 0); }

  // Appends one peer record and room for its allowed IPs, then raises the peer count in the
  // interface header. The new record begins at the old end of the buffer, and offsets are used
  // throughout because a resize may move the bytes.
  AdapterBlob& Peer(uint64_t tx, uint64_t handshake_ticks, uint32_t allowed_ips) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + adapter_layout::kPeerSize, 0xCD);
    Put<uint64_t>(at + adapter_layout::kPeerTxBytes, tx);
    Put<uint64_t>(at + adapter_layout::kPeerLastHandshake, handshake_ticks);
    Put<uint32_t>(at + adapter_layout::kPeerAllowedIpsCount, allowed_ips);
    bytes_.resize(bytes_.size() + allowed_ips * adapter_layout::kAllowedIpSize, 0xEF);
    Put<uint32_t>(adapter_layout::kInterfacePeersCount, ++peers_);
    return *this;
  }
  // Overwrites the count without adding a record. A later Peer() would replace the claim with the
  // real number.
  AdapterBlob& ClaimPeers(uint32_t count) {
    Put<uint32_t>(adapter_layout::kInterfacePeersCount, count);
    return *this;
  }
  // Copies all but the last drop bytes; drop must not exceed the size of the blob.
  std::vector<uint8_t> Cut(std::size_t drop) const {
    return {bytes_.begin(), bytes_.end() - static_cast<std::ptrdiff_t>(drop)};
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  template <typename T>
  void Put(std::size_t at, T value) {
    // Copies bytes because an offset need not be aligned for T. The whole value has to fit inside
    // the buffer already.
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  }
  std::vector<uint8_t> bytes_;
  uint32_t peers_ = 0;
};

// 2026-12-15 00:00:00 UTC in the adapter's 100 ns steps since 1601.
constexpr int64_t kUnix = 1797292800;
// One second is 10,000,000 steps, so Ticks(kUnix) lies 300,000,000 above Ticks(kUnix - 30).
constexpr uint64_t Ticks(int64_t unix_seconds) {
  return static_cast<uint64_t>(unix_seconds + adapter_layout::kUnixEpochIn1601Seconds) *
         10'000'000ULL;
}

TEST(AdapterConfigurationTest, NewestHandshakeAndAllBytesSentAcrossPeers) {
  // The sum is 1000 + 24 + 5 = 1029. The newest handshake sits in the middle peer, so taking the
  // first or the last one would fail, and the differing counts of allowed IPs make the reader step
  // over tails of different length.
  const AdapterBlob blob =
      AdapterBlob().Peer(1000, Ticks(kUnix - 30), 2).Peer(24, Ticks(kUnix), 0).Peer(5, 0, 1);
  const std::optional<TunnelSample> sample = ReadAdapterConfiguration(blob.bytes());
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->last_handshake, kUnix);
  EXPECT_EQ(sample->tx_bytes, 1029u);
  // The blob carries no current time, so the reader leaves this field at 0.
  EXPECT_EQ(sample->unix_now, 0);
}

TEST(AdapterConfigurationTest, NoHandshakeYetIsZeroAndShortOrLyingBlobsAreRefused) {
  const std::optional<TunnelSample> none =
      ReadAdapterConfiguration(AdapterBlob().Peer(0, 0, 1).bytes());
  ASSERT_TRUE(none);
  // Zero ticks stay 0 and are not shifted to a date in 1601, which would be a large negative Unix
  // time.
  EXPECT_EQ(none->last_handshake, 0);
  EXPECT_TRUE(ReadAdapterConfiguration(AdapterBlob().bytes()));

  const AdapterBlob one = AdapterBlob().Peer(1, Ticks(kUnix), 3);
  EXPECT_FALSE(ReadAdapterConfiguration(one.Cut(1)));  // an allowed IP short
  EXPECT_FALSE(ReadAdapterConfiguration(AdapterBlob().Cut(1)));
  EXPECT_FALSE(ReadAdapterConfiguration(AdapterBlob(one).ClaimPeers(2).bytes()));
  // The largest 32-bit count must be refused by the bytes really present. The claim is made on a
  // copy, so one itself stays unchanged.
  EXPECT_FALSE(ReadAdapterConfiguration(AdapterBlob(one).ClaimPeers(0xFFFFFFFF).bytes()));
}

}  // namespace
}  // namespace corvanta::plugins::wireguard
