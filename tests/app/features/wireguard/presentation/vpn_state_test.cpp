/*
 * Checks which fields of VpnState survive copyWith and which stage and processing pairs let
 * canDisconnect answer yes. The states are built by copyWith on a default VpnState, so the second
 * test relies on the copying that the first one checks.
 */
#include "app/features/wireguard/presentation/vpn_state.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(VpnStateTest, CopiesNeverCarryTheErrorAndClearConfigWins) {
  auto config = std::make_shared<const WireguardConfigResponse>();
  VpnState s = VpnState{}.copyWith(
      {.config = config, .stage = "connected", .error = "x (#1206)", .reconnectAttempt = 2});
  EXPECT_EQ(s.error.value_or(""), "x (#1206)");

  // An empty copy keeps config, stage and the attempt count of 2 but drops the error, so a caller
  // that wants to keep the message must pass it again.
  VpnState plain = s.copyWith();
  EXPECT_FALSE(plain.error);
  EXPECT_EQ(plain.config, config);
  EXPECT_EQ(plain.stage, "connected");
  EXPECT_EQ(plain.reconnectAttempt, 2);

  EXPECT_FALSE(s.copyWith({.processing = false}).error);
  EXPECT_EQ(s.copyWith({.error = s.error}).error, s.error);
  EXPECT_EQ(s.copyWith({.config = config, .clearConfig = true}).config, nullptr);
}

TEST(VpnStateTest, CanDisconnectOnlyWhenActiveAndIdle) {
  struct Row {
    const char* stage;
    bool processing;
    bool can;
  } rows[] = {
      {"connected", false, true},      {"connected", true, false},  {"connecting", false, true},
      {"authenticating", false, true}, {"preparing", false, true},  {"disconnected", false, false},
      {"disconnected", true, false},   {"reconnect", false, false},
  };
  // "reconnect" counts as not active, so it gives false even when idle.
  for (const auto& r : rows) {
    VpnState s = VpnState{}.copyWith({.stage = r.stage, .processing = r.processing});
    EXPECT_EQ(s.canDisconnect(), r.can) << r.stage << " " << r.processing;
  }
}

}  // namespace
}  // namespace corvanta
