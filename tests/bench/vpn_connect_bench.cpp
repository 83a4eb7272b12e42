// The VPN controller's own cost: one connect with the configuration already
// loaded and a tunnel plug-in that acknowledges at once, every channel call
// going through the real codec, messenger and host handlers. The fixed waits
// (350 ms before the stage sync, the DNS probe) pass on the fake clock and
// cost nothing. Beside it, one log line as the controller writes it, and as
// the baseline of the same run one stage sync (two channel round trips and
// three log lines), the smallest thing the controller does.
//
//   build/default/bin/bench_vpn_connect --benchmark_repetitions=10 \
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/core/async/runtime.h"
#include "app/core/async/timing.h"
#include "app/core/logging/app_logger.h"
#include "vpn_test_rig.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

async::Future<bool> reachableAfter(async::Duration after) {
  async::Future<void> wait = async::delay(after);
  co_await wait;
  co_return true;
}

struct Rig {
  Rig() {
    WireguardConfigResponse response;
    response.config = testing::WgConfig("127.0.0.1:51820");
    VpnNotifier::Dependencies deps;
    deps.tunnel = std::make_shared<TunnelClient>(&pipe.application());
    deps.device = std::make_shared<DeviceClient>(&pipe.application());
    deps.menuBar = std::make_shared<MenuBarClient>(&pipe.application());
    deps.fetchConfig = [response] {
      return async::Future<WireguardConfigResponse>::FromValue(response);
    };
    deps.sendDnsQuery = [](std::string) { return reachableAfter(5ms); };
    vpn = VpnNotifier::create(std::move(deps));
    auto load = vpn->loadConfig(false, false);
    loop.RunUntilIdle();
  }
  ~Rig() {
    vpn->dispose();
    Settle();
  }
  // Runs the loop and lets the fake clock pass the fixed waits.
  void Settle() {
    loop.RunUntilIdle();
    for (int i = 0; i < 5; ++i) {
      clock.Advance(400ms);
      loop.RunUntilIdle();
    }
  }

  engine::ManualTaskRunner loop;
  async::FakeClock clock;
  async::ScopedRuntime runtime{&loop, &clock};
  testing::LogFolder log;
  engine::MessengerPipe pipe{&loop};
  testing::FakeTunnel tunnel{&pipe.platform()};
  testing::FakeHost host{&pipe.platform()};
  std::shared_ptr<VpnNotifier> vpn;
};

void BM_Connect(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    auto done = rig.vpn->connect();
    rig.Settle();
    if (!done.ready() || rig.vpn->state().stage != "connected") {
      state.SkipWithError("connect did not end connected");
      break;
    }
    state.PauseTiming();
    auto off = rig.vpn->disconnect();
    rig.Settle();
    // Outside the snapshot cache, as a user's next tap would be.
    rig.clock.Advance(2s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Connect)->Unit(benchmark::kMicrosecond);

void BM_LogLine(benchmark::State& state) {
  testing::LogFolder folder;
  LogExtra extra = {{"stage", "connecting"},
                    {"initialized", true},
                    {"hasConfig", true},
                    {"serverId", "legacy"},
                    {"serverAddress", "203.0.113.5:51820"}};
  for (auto _ : state) AppLogger::log("vpn_flow", "connect_candidate_start", extra);
}
BENCHMARK(BM_LogLine)->Unit(benchmark::kMicrosecond);

// Baseline: one stage sync through the same pipe, codec and log.
void BM_StageSync(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    auto stage = rig.vpn->syncStage();
    rig.loop.RunUntilIdle();
  }
}
BENCHMARK(BM_StageSync)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvanta

BENCHMARK_MAIN();
