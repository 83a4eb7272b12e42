/*
 * Checks the tray menu in both directions: calls from the app that set the VPN state, and menu
 * commands that go out to the window and the app. The fixture plays the command target itself, so
 * the window actions land in its event list while the calls to the app are read back from the
 * channel harness. State reaches the menu only through the flag that the incoming handler writes.
 * The log is shared as well, which lets a test see whether a line was written before or after an
 * action.
 */
#include "corvanta/host/tray_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "corvanta/host/menu_bar_channel.h"

namespace corvanta::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BuildTrayMenu, OffersTheActionThatFitsTheVpnState) {
  // Only the third entry depends on the state: 2002 when the VPN is off, 2003 when it is on. The
  // default items between the groups hold their places, so index 2 stays valid for the tests
  // below.
  EXPECT_THAT(BuildTrayMenu(false), ElementsAre(TrayMenuItem{2001, "Open Corvanta"}, TrayMenuItem{},
                                                TrayMenuItem{2002, "Turn Corvanta on"},
                                                TrayMenuItem{}, TrayMenuItem{2004, "Exit"}));
  EXPECT_THAT(BuildTrayMenu(true), ElementsAre(TrayMenuItem{2001, "Open Corvanta"}, TrayMenuItem{},
                                               TrayMenuItem{2003, "Turn Corvanta off"},
                                               TrayMenuItem{}, TrayMenuItem{2004, "Exit"}));
}

class MenuBarTest : public ::testing::Test, public TrayCommandTarget {
 protected:
  MenuBarTest() {
    // The handler updates vpn_on_ in place, so a test can read the flag as soon as Call returns.
    harness_.host().SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          HandleMenuBarCall(call, std::move(result), vpn_on_);
        });
  }

  void RaiseMainWindow() override { events_.push_back("raise"); }
  void ExitApplication() override {
    // Stores the newest log line as it stands at this moment. If the exit came before the logging,
    // the event would end after "log: " with nothing behind it.
    events_.push_back("exit after log: " + (log_.lines.empty() ? "" : log_.lines.back()));
  }
  engine::MethodChannel* menu_bar_channel() override {
    // Null stands for a host whose channel is not there.
    return channel_exists_ ? &harness_.host() : nullptr;
  }
  NativeLog& native_log() override { return log_; }

  testing::ChannelHarness harness_{"corvanta/menu_bar"};
  testing::RecordingLog log_;
  bool vpn_on_ = false;
  bool channel_exists_ = true;
  std::vector<std::string> events_;
};

TEST_F(MenuBarTest, SetVpnStateTakesOnlyABoolUnderOn) {
  EXPECT_EQ(harness_.Call("setVpnState", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kSuccess);
  EXPECT_TRUE(vpn_on_);
  EXPECT_THAT(BuildTrayMenu(vpn_on_)[2].id, kTrayTurnOff);

  // The flag is true before this list runs, and most entries carry false or 0, so a handler that
  // accepted one of them too loosely would show up as a flipped flag. The shapes cover no
  // arguments, a bare bool, a missing key, wrong value types, a key in the wrong case and a list
  // in place of a map.
  const EncodableValue malformed[] = {
      EncodableValue(),
      EncodableValue(false),
      EncodableValue(EncodableMap{}),
      EncodableValue(EncodableMap{{"on", "false"}}),
      EncodableValue(EncodableMap{{"on", 0}}),
      EncodableValue(EncodableMap{{"On", false}}),
      EncodableValue(EncodableList{EncodableValue("on"), EncodableValue(false)}),
  };
  for (const auto& args : malformed) {
    MethodResponse r = harness_.Call("setVpnState", args);
    // A malformed call is still answered with success and a null value; it is ignored, not
    // reported as an error.
    EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess) << engine::ToDebugString(args);
    EXPECT_TRUE(r.value.IsNull());
    EXPECT_TRUE(vpn_on_) << engine::ToDebugString(args);
  }

  // A well-formed false does get through, so the flag above held because of the malformed shapes
  // and not because it was stuck.
  harness_.Call("setVpnState", EncodableMap{{"on", false}});
  EXPECT_FALSE(vpn_on_);
  EXPECT_THAT(BuildTrayMenu(vpn_on_)[2].id, kTrayTurnOn);
  EXPECT_THAT(log_.lines, IsEmpty());
  EXPECT_THAT(harness_.diagnostics(), IsEmpty());
}

TEST_F(MenuBarTest, OtherAppCallsAreNotImplemented) {
  // This name belongs to calls going from the host to the app, so it has no handler in this
  // direction. The next call shows that names are matched by exact case.
  EXPECT_EQ(harness_.Call("menuBarConnect").kind, MethodResponse::Kind::kNotImplemented);
  EXPECT_EQ(harness_.Call("setvpnstate", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kNotImplemented);
  EXPECT_FALSE(vpn_on_);
}

TEST_F(MenuBarTest, TrayCommandsCallTheAppWithoutWaiting) {
  struct Case {
    uint16_t id;
    std::vector<std::string> events, app_calls;
  } cases[] = {
      {kTrayOpen, {"raise"}, {"windowBecameVisible"}},
      {kTrayTurnOn, {}, {"menuBarConnect"}},
      {kTrayTurnOff, {}, {"menuBarDisconnect"}},
      {2000, {}, {}},
      {2005, {}, {}},
  };
  // AppCallNames keeps growing over the loop, so each case compares only the names from this index
  // on. After the first case it is 1, and the second case then sees just "menuBarConnect".
  size_t seen = 0;
  for (const auto& c : cases) {
    events_.clear();
    HandleTrayCommand(c.id, *this);
    EXPECT_EQ(events_, c.events) << c.id;
    std::vector<std::string> names = harness_.AppCallNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + seen, names.end()), c.app_calls) << c.id;
    seen = names.size();
  }
  for (const auto& call : harness_.app_calls()) EXPECT_TRUE(call.arguments.IsNull());
  EXPECT_FALSE(vpn_on_);  // the menu changes only when the app pushes a state
}

TEST_F(MenuBarTest, WithoutAChannelOnlyTheWindowActs) {
  channel_exists_ = false;
  for (uint16_t id : {kTrayOpen, kTrayTurnOn, kTrayTurnOff}) HandleTrayCommand(id, *this);
  // Opening still raises the window; only the message to the app is dropped. The two VPN commands
  // have no effect other than that message, so they leave no trace.
  EXPECT_THAT(events_, ElementsAre("raise"));
  EXPECT_THAT(harness_.AppCallNames(), IsEmpty());
}

TEST_F(MenuBarTest, ExitLogsBeforeTheWindowGoes) {
  HandleTrayCommand(kTrayExit, *this);
  EXPECT_THAT(events_, ElementsAre("exit after log: ExitApplication requested"));
  EXPECT_THAT(log_.lines, ElementsAre("ExitApplication requested"));
  EXPECT_THAT(harness_.AppCallNames(), IsEmpty());
}

}  // namespace
}  // namespace corvanta::host
