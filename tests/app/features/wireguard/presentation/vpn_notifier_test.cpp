/*
 * Drives VpnNotifier on a hand-run loop with a fake clock, so delays of seconds or minutes pass at
 * once. Make() gives the controller lambdas that read the fixture's members for the configuration,
 * the DNS answer and the wall time, while tunnel and host calls go through an in-process pipe to
 * FakeTunnel and FakeHost. A test scripts these, starts an operation, moves time with Drain or
 * RunFor, and then looks at state(), the flow log and the recorded calls. The wall time in
 * utc_now_ does not follow the fake clock; a test that needs both must move both.
 */
#include "app/features/wireguard/presentation/vpn_notifier.h"

#include <gtest/gtest.h>

#include "app/core/async/runtime.h"
#include "app/core/async/timing.h"
#include "app/features/wireguard/data/vpn_errors.h"
#include "vpn_test_rig.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::FakeHost;
using testing::FakeTunnel;
using testing::LogFolder;
using testing::WgConfig;
using Json = nlohmann::ordered_json;

constexpr const char* kEndpoint = "127.0.0.1:51820";

// Completes on the runtime's clock, so the answer arrives only after the test has advanced time by
// that much. Draining the loop alone is not enough.
async::Future<bool> answerAfter(async::Duration after, bool value) {
  async::Future<void> wait = async::delay(after);
  co_await wait;
  co_return value;
}

// Each test starts with a working configuration and a controller that has loaded nothing.
class VpnNotifierTest : public ::testing::Test {
 protected:
  VpnNotifierTest() {
    // The same text serves as top-level config and as the one list entry. A connect uses the
    // top-level text, which is why the logs name the server "legacy" and not "primary".
    response_.config = WgConfig(kEndpoint);
    response_.configs = {{"primary", kEndpoint, response_.config}};
    Make();
  }
  ~VpnNotifierTest() override {
    if (vpn_) vpn_->dispose();
    // Lets every operation still waiting end (held starts answer "no reply",
    // timers fire), so no coroutine frame outlives the loop.
    tunnel_.held.clear();
    // Longer than the 21 s within which the failure test expects an unacknowledged start to end.
    RunFor(25s);
  }

  // May be called again after vpn_->dispose(). The lambdas read the members when they are called,
  // so changing response_ or utc_now_ also affects a controller that already exists.
  void Make() {
    VpnNotifier::Dependencies deps;
    deps.tunnel = std::make_shared<TunnelClient>(&pipe_.application());
    deps.device = std::make_shared<DeviceClient>(&pipe_.application());
    deps.menuBar = menu_bar_;
    deps.fetchConfig = [this]() -> async::Future<WireguardConfigResponse> {
      ++fetches_;
      // While the gate is set, a fetch hangs until the test completes it. Without a gate, a stored
      // error comes before the normal response.
      if (fetch_gate_) return fetch_gate_->future();
      if (fetch_error_) return async::Future<WireguardConfigResponse>::FromError(fetch_error_);
      return async::Future<WireguardConfigResponse>::FromValue(response_);
    };
    deps.sendDnsQuery = [this](std::string server) {
      // Recorded before the answer is given, so probed_ also lists probes that end in false.
      probed_.push_back(server);
      return answerAfter(10ms, probe_answer_);
    };
    deps.utcNow = [this] { return utc_now_; };
    vpn_ = VpnNotifier::create(std::move(deps));
  }

  // Runs what is queued without moving time, so pending timers stay pending.
  void Drain() { loop_.RunUntilIdle(); }
  // Moves the fake clock in small steps, draining the loop after each.
  void RunFor(async::Duration total) {
    // Lets an operation that was just started set its timers first, so that their delays count
    // from now.
    Drain();
    // Small steps let a timer that is set by another timer fire at its own time within the same
    // call, which one big jump would blur. One second is 100 steps, and a total that is not a
    // multiple of 10 ms is rounded up.
    for (async::Duration t{0}; t < total; t += 10ms) {
      clock_.Advance(10ms);
      Drain();
    }
  }
  void ConnectAndSettle() {
    auto done = vpn_->connect();
    // Enough for the whole connect and for the DNS probe after it, which takes 10 ms here.
    RunFor(1s);
    ASSERT_TRUE(done.ready());
  }
  const VpnState& state() const { return vpn_->state(); }
  std::string lastFlow() const {
    auto events = log_.FlowEvents();
    return events.empty() ? "" : events.back();
  }
  // Counts over the whole log of the test. To check a single step, take the count before it and
  // compare.
  int flowCount(std::string_view event) const {
    auto events = log_.FlowEvents();
    return static_cast<int>(std::count(events.begin(), events.end(), std::string(event)));
  }

  // The order matters: the runtime uses loop_ and clock_, the fakes are attached to pipe_ before
  // the constructor body calls Make(), and vpn_ is destroyed first.
  engine::ManualTaskRunner loop_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&loop_, &clock_};
  LogFolder log_;
  engine::MessengerPipe pipe_{&loop_};
  FakeTunnel tunnel_{&pipe_.platform()};
  FakeHost host_{&pipe_.platform()};
  // Shared by every controller that Make() builds, while the tunnel and device clients are new
  // each time.
  std::shared_ptr<MenuBarClient> menu_bar_ = std::make_shared<MenuBarClient>(&pipe_.application());
  WireguardConfigResponse response_;
  std::optional<async::Completer<WireguardConfigResponse>> fetch_gate_;
  std::exception_ptr fetch_error_;
  int fetches_ = 0;
  bool probe_answer_ = true;
  std::vector<std::string> probed_;
  // Noon UTC on a fixed day, so expiry checks do not depend on the date of the run.
  std::chrono::system_clock::time_point utc_now_ =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 12h;
  std::shared_ptr<VpnNotifier> vpn_;
};

// The whole flow log of a first connect, with every field in order.
TEST_F(VpnNotifierTest, ASuccessfulConnectLogsEveryStepInOrder) {
  ConnectAndSettle();
  const int size = static_cast<int>(response_.config.size());
  // The rows show the order the controller keeps: the stage is "connecting" before the
  // configuration is loaded, initialising comes between receiving and accepting it, and
  // connect_success is logged before the probe, so the probe does not hold up the connect.
  const Json golden = Json::parse(R"([
    ["connect_start", {"stage":"disconnected","initialized":false,"hasConfig":false}],
    ["load_config_start", {"stage":"connecting","initialized":false,"hasConfig":false}],
    ["load_config_received", {"stage":"connecting","initialized":false,"hasConfig":false,
                              "serverAddress":"127.0.0.1:51820","configSize":0}],
    ["initialize_start", {"stage":"connecting","initialized":false,"hasConfig":false}],
    ["initialize_success", {"stage":"connecting","initialized":true,"hasConfig":false}],
    ["load_config_success", {"stage":"connecting","initialized":true,"hasConfig":true}],
    ["connect_preflight", {"stage":"connecting","initialized":true,"hasConfig":true,
                           "ourVpnActive":false,"anyVpnActive":false,"ourStatus":"disconnected"}],
    ["windows_disconnect_other_vpns", {"stage":"connecting","initialized":true,"hasConfig":true,
                                       "success":true}],
    ["connect_candidate_start", {"stage":"connecting","initialized":true,"hasConfig":true,
                                 "serverId":"legacy","serverAddress":"127.0.0.1:51820"}],
    ["connect_wireguard_start", {"stage":"connecting","initialized":true,"hasConfig":true,
                                 "serverId":"legacy","serverAddress":"127.0.0.1:51820"}],
    ["connect_wireguard_started", {"stage":"connecting","initialized":true,"hasConfig":true}],
    ["sync_stage_start", {"stage":"connecting","initialized":true,"hasConfig":true}],
    ["stage_applied", {"stage":"connected","initialized":true,"hasConfig":true,
                       "incomingStage":"connected","normalizedStage":"connected",
                       "pluginConnected":true,"stateChanged":true}],
    ["sync_stage_success", {"stage":"connected","initialized":true,"hasConfig":true,
                            "rawStage":"connected","pluginConnected":true}],
    ["connect_candidate_success", {"stage":"connected","initialized":true,"hasConfig":true,
                                   "serverId":"legacy"}],
    ["connect_success", {"stage":"connected","initialized":true,"hasConfig":true}],
    ["dns_probe_advisory", {"stage":"connected","initialized":true,"hasConfig":true,
                            "serverId":"legacy","reachable":true}]
  ])");
  Json expected = Json::array();
  for (const auto& row : golden) {
    Json fields = row[1];
    // The length is taken from the text that WgConfig really built, so a change to that helper
    // does not break the table.
    if (fields.contains("configSize")) fields["configSize"] = size;
    expected.push_back(Json::array({row[0], fields}));
  }
  Json actual = Json::array();
  for (const auto& line : log_.Flow()) actual.push_back(Json::array({line.message, line.extra}));
  // Compares the printed text of ordered JSON, so the order of the fields counts as well as their
  // values, and a mismatch is shown line by line.
  EXPECT_EQ(actual.dump(1), expected.dump(1));

  EXPECT_EQ(state().stage, "connected");
  EXPECT_FALSE(state().processing);
  EXPECT_FALSE(state().error);
  EXPECT_EQ(probed_, std::vector<std::string>{"127.0.0.1"});
  // Other VPNs are taken down once per connect, matching the one windows_disconnect_other_vpns
  // line above.
  EXPECT_EQ(host_.disconnector.calls, 1);
  ASSERT_EQ(tunnel_.startArguments.size(), 1u);
  // Compared in printed form so that a failure shows the complete arguments.
  EXPECT_EQ(engine::ToDebugString(tunnel_.startArguments[0]),
            engine::ToDebugString(EncodableValue(
                EncodableMap{{EncodableValue("serverAddress"), EncodableValue(kEndpoint)},
                             {EncodableValue("wgQuickConfig"), EncodableValue(response_.config)},
                             {EncodableValue("providerBundleIdentifier"),
                              EncodableValue("halvex.corvanta.WGExtension")}})));
  // The tray heard the first state (off) and then the one change to on.
  ASSERT_EQ(host_.sentStates.size(), 2u);
  EXPECT_TRUE(host_.vpn_on);
}

// One way for a connect to fail. arrange runs after the fakes and the response are back to normal
// and before the controller is made.
struct FailureCase {
  const char* name;
  std::function<void(VpnNotifierTest&, FakeTunnel&, WireguardConfigResponse&)> arrange;
  std::string_view message;
  // 1 where a start was attempted, since it may have left something behind, and 0 where the
  // attempt ended before that.
  int stops;  // best-effort stops after a failed candidate
};

// The row with an empty top-level config still has a usable entry "a" in its list, yet it ends
// with kNoServerAddress: the list does not replace the top-level text. A text without an endpoint
// gets a different message, and neither case reaches the tunnel.
TEST_F(VpnNotifierTest, EveryFailedConnectEndsDisconnectedWithItsMessage) {
  const FailureCase cases[] = {
      {"start never acknowledged", [](auto&, FakeTunnel& t, auto&) { t.HoldStarts(); },
       vpn_messages::kStartNotAcknowledged, 1},
      {"config without an endpoint",
       [](auto&, auto&, WireguardConfigResponse& r) {
         r.config = WgConfig("");
         r.configs = {{"primary", "", r.config}};
       },
       vpn_messages::kNoServerConfirmed, 0},
      {"empty top-level config",
       [](auto&, auto&, WireguardConfigResponse& r) {
         r.config.clear();
         r.configs = {{"a", kEndpoint, WgConfig(kEndpoint)}};
       },
       vpn_messages::kNoServerAddress, 0},
      {"start refused for permission",
       [](auto&, FakeTunnel& t, auto&) {
         t.FailWith("start", "permission_denied", "needs CAP_NET_ADMIN");
       },
       vpn_messages::kConnectionNotPermitted, 1},
      {"no native side", [](auto&, FakeTunnel& t, auto&) { t.NotImplemented("start"); },
       vpn_messages::kModuleMissing, 1},
      {"initialise fails", [](auto&, FakeTunnel& t, auto&) { t.FailWith("initialize", "boom"); },
       vpn_messages::kConfigLoadFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old controller is disposed before the scripts are cleared, so it cannot react to the
    // changes or add calls to the next row.
    vpn_->dispose();
    tunnel_.answers.clear();
    tunnel_.calls.clear();
    tunnel_.held.clear();
    response_.config = WgConfig(kEndpoint);
    response_.configs = {{"primary", kEndpoint, response_.config}};
    c.arrange(*this, tunnel_, response_);
    Make();
    auto done = vpn_->connect();
    // Long enough for the start that is never acknowledged to run into its time limit; the other
    // rows end much sooner.
    RunFor(21s);
    ASSERT_TRUE(done.ready());
    EXPECT_EQ(state().stage, "disconnected");
    EXPECT_FALSE(state().processing);
    // "(none)" differs from all the expected messages, so a missing error cannot pass.
    EXPECT_EQ(state().error.value_or("(none)"), c.message);
    EXPECT_EQ(tunnel_.count("stop"), c.stops);
  }
}

// Both sides of each limit are tested. At 120 s the configuration is still reused and at 121 s it
// is fetched again. With 20 s of access left it is fetched, with 40 s it is not. Limited access is
// fetched again even after one second.
TEST_F(VpnNotifierTest, AConfigIsReusedForTwoMinutesUnlessAccessIsLimitedOrEnding) {
  struct Case {
    const char* name;
    async::Duration age;
    std::string mode;
    // Time left at the second connect, not at the moment of loading.
    std::optional<std::chrono::seconds> expiresIn;
    int fetches;  // by the second connect
  } cases[] = {
      {"119 s old", 119s, "full", std::nullopt, 0},
      {"exactly 120 s", 120s, "full", std::nullopt, 0},
      {"121 s old", 121s, "full", std::nullopt, 1},
      {"ends in 20 s", 10s, "full", 20s, 1},
      {"ends in 40 s", 10s, "full", 40s, 0},
      {"limited access", 1s, "limited_telegram", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vpn_->dispose();
    Make();
    response_.accessMode = c.mode;
    response_.accessExpiresAt.reset();
    // The age is added because wall time moves on by that much before the connect. With 20 s left
    // and an age of 10 s, the expiry lies 30 s ahead at loading and 20 s ahead at the connect.
    if (c.expiresIn) response_.accessExpiresAt = utc_now_ + *c.expiresIn + c.age;
    auto load = vpn_->loadConfig(false, false);
    Drain();
    ASSERT_TRUE(state().config);
    // Together with the jump below this adds up to exactly the age, so the cases at 119, 120 and
    // 121 s are not off by a step.
    RunFor(c.age - 1s);
    clock_.Advance(1s);
    // The wall time is moved by hand to match, since the expiry is measured against it.
    utc_now_ += c.age;
    // Forgets the first load, so that only fetches made by the connect are counted.
    fetches_ = 0;
    ConnectAndSettle();
    EXPECT_EQ(fetches_, c.fetches);
    EXPECT_EQ(state().stage, "connected");
    // Ends the connection so that the next row does not begin with the tunnel up.
    auto off = vpn_->disconnect();
    RunFor(1s);
    // Puts the wall time back, so each row starts from the same date.
    utc_now_ -= c.age;
  }
}

TEST_F(VpnNotifierTest, ConcurrentLoadsShareOneRequest) {
  // Keeps the request open, so the second and third load arrive while the first is still running.
  fetch_gate_.emplace();
  auto first = vpn_->loadConfig(true, false);
  auto second = vpn_->loadConfig(true, false);
  // An unforced load joins the open request just like the forced one before it.
  auto third = vpn_->loadConfig(false, false);
  Drain();
  EXPECT_EQ(fetches_, 1);
  EXPECT_FALSE(first.ready() || second.ready() || third.ready());
  // Completing the one request releases all three callers.
  fetch_gate_->Complete(response_);
  Drain();
  EXPECT_TRUE(first.ready() && second.ready() && third.ready());
  EXPECT_TRUE(state().config);
  // Loaded, not forced: no request and no state change.
  const int lines = static_cast<int>(log_.size());
  auto again = vpn_->loadConfig();
  Drain();
  EXPECT_EQ(fetches_, 1);
  // Not even a log line is added: a load that has nothing to do ends before it reports anything.
  EXPECT_EQ(static_cast<int>(log_.size()), lines);
}

// The wait grows with each drop: 3, 5, 10, 20 and 30 s. Every reconnect here succeeds, yet the
// attempt number goes on rising, so being connected again for a moment does not reset it. The
// sixth drop ends with a message instead of another timer.
TEST_F(VpnNotifierTest, DropsReconnectAfterGrowingDelaysAndGiveUpAfterFive) {
  ConnectAndSettle();
  const int64_t delays[] = {3, 5, 10, 20, 30};
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    const int starts = tunnel_.count("start");
    tunnel_.Emit("disconnected");
    Drain();
    auto scheduled = log_.Flow().back();
    ASSERT_EQ(scheduled.message, "auto_reconnect_scheduled");
    EXPECT_EQ(scheduled.extra["attempt"], attempt);
    EXPECT_EQ(scheduled.extra["maxAttempts"], 5);
    EXPECT_EQ(scheduled.extra["delaySeconds"], delays[attempt - 1]);
    EXPECT_EQ(state().reconnectAttempt, attempt);
    // Stops one 10 ms step before the timer is due to show that nothing starts early. The second
    // after it takes in the timer and the complete reconnect.
    RunFor(std::chrono::seconds(delays[attempt - 1]) - 10ms);
    EXPECT_EQ(tunnel_.count("start"), starts);
    RunFor(1s);
    EXPECT_EQ(tunnel_.count("start"), starts + 1);
    EXPECT_EQ(state().stage, "connected");
  }
  tunnel_.Emit("disconnected");
  Drain();
  auto gaveUp = log_.Flow().back();
  EXPECT_EQ(gaveUp.message, "auto_reconnect_give_up");
  EXPECT_EQ(gaveUp.extra["attempts"], 5);
  EXPECT_EQ(state().error.value_or(""), vpn_messages::kReconnectGaveUp);
  EXPECT_EQ(state().reconnectAttempt, 0);
  // Longer than the longest delay, so a timer left behind would have fired by now.
  RunFor(40s);
  EXPECT_EQ(flowCount("auto_reconnect_attempt"), 5);

  // The count starts again: the next drop waits 3 s.
  ConnectAndSettle();
  tunnel_.Emit("disconnected");
  Drain();
  EXPECT_EQ(log_.Flow().back().extra["delaySeconds"], 3);
}

TEST_F(VpnNotifierTest, AUserDisconnectCancelsAnArmedReconnect) {
  ConnectAndSettle();
  tunnel_.Emit("disconnected");
  Drain();
  ASSERT_EQ(lastFlow(), "auto_reconnect_scheduled");
  // The user turns it on and off again before the timer fires.
  ConnectAndSettle();
  auto off = vpn_->disconnect();
  RunFor(1s);
  ASSERT_TRUE(off.ready());
  EXPECT_EQ(state().stage, "disconnected");
  EXPECT_EQ(state().reconnectAttempt, 0);
  const int starts = tunnel_.count("start");
  // The timer was due 3 s after the drop. The connect and disconnect took 2 s, so these 5 s run
  // well past that moment.
  RunFor(5s);
  EXPECT_EQ(flowCount("auto_reconnect_attempt"), 0);
  EXPECT_EQ(tunnel_.count("start"), starts);
  EXPECT_EQ(flowCount("disconnect_success"), 1);
}

// Covers two drops that must not start a reconnect: one that arrives while a connect is still
// processing, and one that the user's own disconnect causes.
TEST_F(VpnNotifierTest, ADropWhileBusyOrAfterTheUserAskedSchedulesNothing) {
  tunnel_.HoldStarts();
  auto connecting = vpn_->connect();
  Drain();
  ASSERT_TRUE(state().processing);
  // The reported stage is shown although the start is still unanswered, but the connect keeps
  // processing. The drop that follows therefore belongs to the running attempt.
  tunnel_.Emit("connected");
  Drain();
  EXPECT_EQ(state().stage, "connected");
  tunnel_.Emit("disconnected");
  Drain();
  EXPECT_EQ(flowCount("auto_reconnect_scheduled"), 0);
  tunnel_.held.clear();  // the start now fails unanswered
  RunFor(1s);
  ASSERT_TRUE(connecting.ready());

  // Takes away the held start, so that the second half can connect normally.
  tunnel_.answers.clear();
  ConnectAndSettle();
  ASSERT_EQ(state().stage, "connected");
  auto off = vpn_->disconnect();
  RunFor(1s);
  EXPECT_EQ(state().stage, "disconnected");
  EXPECT_EQ(flowCount("auto_reconnect_scheduled"), 0);
}

// Raw stages become connected, connecting or disconnected. The plug-in's own flag outweighs the
// text: "disconnected" with the flag set counts as connected. Names that sound like progress, such
// as waitingconnection and reconnect, still count as disconnected.
TEST_F(VpnNotifierTest, ObservedStagesAreFoldedIntoThreeAndClearAMessage) {
  struct Row {
    std::string raw;
    bool pluginConnected;
    std::string_view stored;
  } rows[] = {
      {"connected", false, "connected"},
      {"reasserting", false, "connected"},
      {"disconnected", true, "connected"},
      {"connecting", false, "connecting"},
      {"authenticating", false, "connecting"},
      {"preparing", false, "connecting"},
      {"waitingconnection", false, "disconnected"},
      {"reconnect", false, "disconnected"},
      {"noconnection", false, "disconnected"},
      {"denied", false, "disconnected"},
      {"exiting", false, "disconnected"},
      {"unknown", false, "disconnected"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(VpnNotifier::normalizedStage(r.raw, r.pluginConnected), r.stored) << r.raw;
  }
  EXPECT_EQ(VpnNotifier::stageName(channels::wireguard_tunnel::Stage::kWaitingConnection),
            "waitingconnection");
  // A stage that could not be read has a name too, and the table above folds it to disconnected.
  EXPECT_EQ(VpnNotifier::stageName(std::nullopt), "unknown");

  // Two syncs that see the same stage: the second changes nothing.
  auto first = vpn_->syncStage();
  Drain();
  auto second = vpn_->syncStage();
  Drain();
  auto applied = log_.Flow();
  std::vector<bool> changed;
  for (auto& l : applied) {
    if (l.message == "stage_applied") changed.push_back(l.extra["stateChanged"].get<bool>());
  }
  // Even the first sync changes nothing, because a new controller already counts as disconnected.
  EXPECT_EQ(changed, (std::vector<bool>{false, false}));

  // A failed disconnect keeps its message; the next observed stage clears it.
  ConnectAndSettle();
  // The tunnel refuses to stop, so the stage stays connected and the failure is visible only in
  // the message.
  tunnel_.FailWith("stop", "stop_failed", "ip link del failed");
  auto off = vpn_->disconnect();
  RunFor(1s);
  EXPECT_EQ(state().error.value_or(""), vpn_messages::kDisconnectFailed);
  EXPECT_EQ(state().stage, "connected");
  EXPECT_FALSE(state().processing);
  auto sync = vpn_->syncStage();
  Drain();
  EXPECT_FALSE(state().error);
  // The last line is sync_stage_success and the one before it is stage_applied. It reports a
  // change although the stage is the same, because the error was cleared.
  EXPECT_EQ(log_.Flow()[log_.Flow().size() - 2].extra["stateChanged"], true);
}

TEST_F(VpnNotifierTest, TheTrayHearsOnlyChangesAndItsCommandsAreAnsweredAtOnce) {
  std::optional<engine::MethodResponse> answer;
  // Keeps the connect running, so the checks below show that the tray is answered before the
  // connect has finished.
  tunnel_.HoldStarts();
  host_.TrayCommand("menuBarConnect", &answer);
  Drain();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, engine::MethodResponse::Kind::kSuccess);
  EXPECT_TRUE(state().processing);
  // A second connect while one runs: answered, and nothing more starts.
  answer.reset();
  host_.TrayCommand("menuBarConnect", &answer);
  host_.TrayCommand("somethingElse");
  Drain();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, engine::MethodResponse::Kind::kSuccess);
  // The second command did not lead to another start, and the unknown one had no effect on the
  // tunnel.
  EXPECT_EQ(tunnel_.count("start"), 1);
  // Set before the start is acknowledged, because the controller asks for the stage right after
  // that answer.
  tunnel_.stage = "connected";
  tunnel_.held.front()->Success();
  tunnel_.held.clear();
  RunFor(1s);
  ASSERT_EQ(state().stage, "connected");

  // Many more state changes while connected: no more tray messages.
  const size_t sent = host_.sentStates.size();
  // These syncs still write log lines, but on or off stays the same, and that is what the tray is
  // told.
  for (int i = 0; i < 3; ++i) {
    auto sync = vpn_->syncStage();
    Drain();
  }
  EXPECT_EQ(host_.sentStates.size(), sent);
  EXPECT_TRUE(host_.vpn_on);

  host_.TrayCommand("menuBarDisconnect");
  RunFor(1s);
  EXPECT_EQ(state().stage, "disconnected");
  EXPECT_FALSE(host_.vpn_on);
  EXPECT_EQ(host_.sentStates.size(), sent + 1);

  const int syncs = flowCount("sync_stage_start");
  // Showing the window makes the controller read the stage again, as it may have changed while
  // hidden.
  host_.TrayCommand("windowBecameVisible");
  Drain();
  EXPECT_EQ(flowCount("sync_stage_start"), syncs + 1);
}

// Disposing in the middle of a connect must still let its future complete, so that nobody waits
// for ever, but without further log lines.
TEST_F(VpnNotifierTest, ADisposedControllerTakesNoCommandAndLogsNothingMore) {
  tunnel_.HoldStarts();
  auto connecting = vpn_->connect();
  Drain();
  const size_t lines = log_.size();
  vpn_->dispose();
  host_.TrayCommand("menuBarConnect");
  tunnel_.Emit("disconnected");
  RunFor(25s);
  EXPECT_TRUE(connecting.ready());
  EXPECT_EQ(log_.size(), lines);
  EXPECT_EQ(tunnel_.count("start"), 1);
  // Unlike an ordinary failed connect, a disposed one does not send a stop for its unfinished
  // start.
  EXPECT_EQ(tunnel_.count("stop"), 0);
}

// The status comes from the snapshot call first and from the older isVpnActive call when the
// snapshot gives nothing. If neither helps, both flags are false and the status is "unknown". The
// preflight log line shows which path was taken.
TEST_F(VpnNotifierTest, TheHostStatusIsCachedAndFallsBackWhenTheSnapshotFails) {
  int snapshots = 0;
  std::function<void(const std::string&, engine::MethodResult&)> answer;
  // Takes over the device channel for this test, so that each row can decide the answers through
  // the answer variable.
  engine::MethodChannel device(&pipe_.platform(), "corvanta/device");
  device.SetMethodCallHandler(
      [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (call.method == "getVpnStatusSnapshot") ++snapshots;
        answer(call.method, *result);
      });
  struct Row {
    const char* name;
    std::function<void(const std::string&, engine::MethodResult&)> answer;
    Json preflight;  // ourVpnActive, anyVpnActive, ourStatus
  } rows[] = {
      {"a map without our_status",
       [](const std::string& m, engine::MethodResult& r) {
         if (m == "getVpnStatusSnapshot") {
           r.Success(EncodableValue(EncodableMap{{EncodableValue("our_vpn_active"), true},
                                                 {EncodableValue("any_vpn_active"), true}}));
         } else {
           r.Success(true);
         }
       },
       Json::parse(R"([true,true,"unknown"])")},
      {"nothing, then the older flag",
       [](const std::string& m, engine::MethodResult& r) {
         if (m == "isVpnActive") {
           r.Success(true);
         } else {
           r.Success();
         }
       },
       Json::parse(R"([true,true,"connected"])")},
      {"nothing, and no older flag",
       [](const std::string& m, engine::MethodResult& r) {
         if (m == "getVpnStatusSnapshot" || m == "isVpnActive") {
           r.NotImplemented();
         } else {
           r.Error("nope");
         }
       },
       Json::parse(R"([false,false,"unknown"])")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new controller per row begins without a cached snapshot. With the old one, the next row
    // could still see the previous answer.
    vpn_->dispose();
    Make();
    answer = row.answer;
    ConnectAndSettle();
    Json got;
    // The log also holds the lines of earlier rows, so the loop runs to the end and keeps the last
    // preflight.
    for (auto& l : log_.Flow()) {
      if (l.message == "connect_preflight") {
        got = Json::array({l.extra["ourVpnActive"], l.extra["anyVpnActive"], l.extra["ourStatus"]});
      }
    }
    EXPECT_EQ(got, row.preflight);
    // The status is information only: the connect goes ahead whatever it says.
    EXPECT_EQ(state().stage, "connected");
  }

  // A second connect within 1.2 s of the first read uses the cached snapshot.
  vpn_->dispose();
  Make();
  snapshots = 0;
  auto first = vpn_->connect();
  // The handler still answers as in the last row, so the fallback result is what gets cached. The
  // second connect comes at 500 + 400 = 900 ms, inside the 1.2 s, and reads nothing new. The third
  // comes at about 3.4 s and asks again.
  RunFor(500ms);
  ASSERT_TRUE(first.ready());
  auto off = vpn_->disconnect();
  RunFor(400ms);
  ASSERT_TRUE(off.ready());
  auto again = vpn_->connect();
  RunFor(500ms);
  EXPECT_EQ(snapshots, 1);
  off = vpn_->disconnect();
  RunFor(2s);
  again = vpn_->connect();
  RunFor(1s);
  EXPECT_EQ(snapshots, 2);
}

TEST_F(VpnNotifierTest, TheDnsProbeIsAdvisoryAndLogsItsFailure) {
  response_.config = WgConfig(kEndpoint, "");
  probe_answer_ = false;
  ConnectAndSettle();
  // With an empty DNS argument to WgConfig, the probe goes to 10.7.0.1.
  EXPECT_EQ(probed_, std::vector<std::string>{"10.7.0.1"});
  EXPECT_EQ(log_.Flow().back().extra["reachable"], false);
  // The server did not answer, yet the connection stays up: the result is only logged.
  EXPECT_EQ(state().stage, "connected");

  // A probe that cannot be sent: false, with its two log lines.
  WireguardServerConfig candidate{"legacy", kEndpoint, WgConfig(kEndpoint, "dns.example")};
  vpn_->dispose();
  // Only the parts that a direct probeTunnelDns call needs are filled in, since nothing here
  // connects or loads.
  VpnNotifier::Dependencies deps;
  deps.tunnel = std::make_shared<TunnelClient>(&pipe_.application());
  deps.device = std::make_shared<DeviceClient>(&pipe_.application());
  deps.sendDnsQuery = [](std::string server) {
    return async::Future<bool>::FromError(
        std::make_exception_ptr(std::runtime_error("not a numeric address: " + server)));
  };
  vpn_ = VpnNotifier::create(std::move(deps));
  auto probe = vpn_->probeTunnelDns(candidate);
  Drain();
  ASSERT_TRUE(probe.ready());
  // The error from sending becomes a plain false, so callers need no handler of their own.
  EXPECT_FALSE(probe.get());
  auto failed = log_.Flow().back();
  EXPECT_EQ(failed.message, "dns_probe_failed");
  EXPECT_EQ(failed.extra["dnsServer"], "dns.example");
  EXPECT_EQ(failed.extra["serverId"], "legacy");
  // The count covers the whole test, so the probe that was merely unanswered wrote nothing under
  // this tag. Only the one that could not be sent did.
  EXPECT_EQ(log_.Tagged("vpn_dns_probe").size(), 1u);
}

}  // namespace
}  // namespace corvanta
