/*
 * Runs the real window_manager and screen_info plug-ins on a Qt window. The fixture registers both
 * on one messenger pipe and calls them from the application end, draining a manual task runner so
 * that each answer is there when the helper returns. Tests then compare the answers with what
 * QWindow and QScreen report. The last test replaces the raw channels with the app's own clients
 * and checks the window they produce together.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/platform/screen_info_client.h"
#include "app/core/platform/window_manager_client.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/task_runner.h"
#include "corvanta/plugins/screen_info.h"
#include "corvanta/plugins/window_manager.h"

namespace corvanta {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using Kind = MethodResponse::Kind;

class WindowPluginsTest : public ::testing::Test {
 protected:
  // QGuiApplication keeps references to argc and argv, so they are static and outlive it. It is
  // created once per process, because Qt allows a single instance, and is never deleted.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "window_plugins_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }
  // The window starts at 200 by 200, so a later 390 by 844 can only come from a request. The view
  // is set on the window registrar alone; the screen plug-in is registered without one.
  void SetUp() override {
    window_.resize(200, 200);
    windowRegistrar_.set_view(&window_);
    RegisterWindowManagerPlugin(&windowRegistrar_);
    RegisterScreenInfoPlugin(&screenRegistrar_);
  }

  // The callback stores into a local by reference, so the runner has to be drained before
  // returning. A call that was never answered would give back the default response.
  MethodResponse call(engine::MethodChannel& channel, const std::string& method,
                      EncodableValue args = {}) {
    MethodResponse response;
    channel.InvokeMethod(method, std::move(args),
                         [&](MethodResponse r) { response = std::move(r); });
    runner_.RunUntilIdle();
    return response;
  }
  MethodResponse wm(const std::string& method, EncodableValue args = {}) {
    return call(windows_, method, std::move(args));
  }
  static EncodableValue size(double w, double h) {
    return EncodableMap{{"width", w}, {"height", h}};
  }

  engine::ManualTaskRunner runner_;
  // The pipe needs the runner, and the registrars and channels need the pipe, so the order of
  // these members matters. Being declared before the registrars, the window also outlives them.
  engine::MessengerPipe pipe_{&runner_};
  QWindow window_;
  engine::PluginRegistrar windowRegistrar_{"window_manager", &pipe_.platform(), &runner_};
  engine::PluginRegistrar screenRegistrar_{"screen_info", &pipe_.platform(), &runner_};
  engine::MethodChannel windows_{&pipe_.application(), "corvanta/window_manager"};
  engine::MethodChannel screens_{&pipe_.application(), "corvanta/screen_info"};
};

TEST_F(WindowPluginsTest, StatesAreSetAndUndone) {
  // The steps share one window, so each starts from the state the previous one left. Commands come
  // with the query that shows their effect, and most pairs set a state and then undo it.
  struct Step {
    const char* method;
    EncodableValue args;
    const char* query;
    bool expected;
  } steps[] = {
      {"setFullScreen", EncodableMap{{"isFullScreen", true}}, "isFullScreen", true},
      {"setFullScreen", EncodableMap{{"isFullScreen", false}}, "isFullScreen", false},
      {"maximize", {}, "isMaximized", true},
      {"unmaximize", {}, "isMaximized", false},
      {"minimize", {}, "isMinimized", true},
      {"restore", {}, "isMinimized", false},
      {"minimize", {}, "isMinimized", true},
      {"show", {}, "isMinimized", false},  // show restores first
  };
  for (const auto& s : steps) {
    EXPECT_EQ(wm(s.method, s.args).kind, Kind::kSuccess) << s.method;
    MethodResponse q = wm(s.query);
    ASSERT_EQ(q.kind, Kind::kSuccess) << s.query;
    EXPECT_EQ(q.value, EncodableValue(s.expected)) << s.method << " then " << s.query;
  }
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(WindowPluginsTest, SizePositionLimitsAndTitleBar) {
  // Sets a size before any limits exist; further down the minimum and maximum are both fixed at
  // this same size.
  EXPECT_EQ(wm("setSize", size(390, 844)).kind, Kind::kSuccess);
  EXPECT_EQ(wm("setPosition", EncodableMap{{"x", 40.0}, {"y", 30.0}}).kind, Kind::kSuccess);
  MethodResponse bounds = wm("getBounds");
  EXPECT_EQ(bounds.value, EncodableValue(EncodableMap{
                              {"x", 40.0}, {"y", 30.0}, {"width", 390.0}, {"height", 844.0}}));

  // Limits are sent in device pixels and divided by the ratio in the plug-in. Multiplying by the
  // reported ratio first makes the result 390 by 844 on any screen: at a ratio of 2, 780 goes in
  // and 390 comes out.
  double ratio = wm("getDevicePixelRatio").value.Get<double>();
  wm("setMinimumSize", size(390 * ratio, 844 * ratio));
  wm("setMaximumSize", size(390 * ratio, 844 * ratio));
  EXPECT_EQ(window_.minimumSize(), QSize(390, 844));
  EXPECT_EQ(window_.maximumSize(), QSize(390, 844));

  // Hiding the title bar makes the window frameless. Going back must clear that flag and also
  // bring back the title and close button hints.
  wm("setTitleBarStyle",
     EncodableMap{{"titleBarStyle", "hidden"}, {"windowButtonVisibility", false}});
  EXPECT_TRUE(window_.flags().testFlag(Qt::FramelessWindowHint));
  wm("setTitleBarStyle",
     EncodableMap{{"titleBarStyle", "normal"}, {"windowButtonVisibility", true}});
  EXPECT_FALSE(window_.flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window_.flags().testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(window_.flags().testFlag(Qt::WindowCloseButtonHint));

  // These repeat a few refusals through the real plug-in, to show that registration led to the
  // same argument checks.
  EXPECT_EQ(wm("setSize", EncodableMap{{"width", 1.0}}).code, "bad_args");
  EXPECT_EQ(wm("setPosition", "nowhere").code, "bad_args");
  EXPECT_EQ(wm("setAlwaysOnTop").kind, Kind::kNotImplemented);
}

// Uses a runner, pipe and registrar of its own, since the fixture's already have a window.
// Registering without a view is allowed; the failure comes with the call, as "no_window".
TEST_F(WindowPluginsTest, WithoutAViewCallsFail) {
  engine::ManualTaskRunner runner;
  engine::MessengerPipe pipe(&runner);
  engine::PluginRegistrar registrar("window_manager", &pipe.platform(), &runner);
  RegisterWindowManagerPlugin(&registrar);
  engine::MethodChannel channel(&pipe.application(), "corvanta/window_manager");
  MethodResponse r;
  channel.InvokeMethod("setSize", size(1, 1), [&](MethodResponse x) { r = std::move(x); });
  runner.RunUntilIdle();
  EXPECT_EQ(r.code, "no_window");
}

TEST_F(WindowPluginsTest, DisplaysDescribeQtsScreens) {
  MethodResponse all = call(screens_, "getAllDisplays");
  ASSERT_EQ(all.kind, Kind::kSuccess);
  // A reference into the response, which therefore has to stay alive while the list is used.
  const auto& list = all.value.Get<engine::EncodableList>();
  ASSERT_EQ(list.size(), static_cast<size_t>(QGuiApplication::screens().size()));
  MethodResponse primary = call(screens_, "getPrimaryDisplay");
  const auto& p = primary.value.Get<EncodableMap>();
  QRect g = QGuiApplication::primaryScreen()->geometry();
  // Qt's geometry is in integers and the channel sends doubles, so the expected values are
  // converted before comparing.
  EXPECT_EQ(*engine::FindKey(p, "width"), EncodableValue(double(g.width())));
  EXPECT_EQ(*engine::FindKey(p, "height"), EncodableValue(double(g.height())));
  // Only the key's presence is checked here and for the cursor below, as the values depend on the
  // platform.
  EXPECT_TRUE(engine::FindKey(p, "visibleWidth"));
  MethodResponse cursor = call(screens_, "getCursorScreenPoint");
  ASSERT_EQ(cursor.kind, Kind::kSuccess);
  EXPECT_TRUE(engine::FindKey(cursor.value.Get<EncodableMap>(), "x"));
}

// The app's own clients against the real plug-ins: the fixed window, centred.
TEST_F(WindowPluginsTest, TheAppsWindowRequestsGiveAFixedCentredWindow) {
  async::FakeClock clock;
  // Declared before the clients, so the runtime they work under is still in place when they are
  // destroyed.
  async::ScopedRuntime runtime(&runner_, &clock);
  // Starts maximized so that the client has to undo it; otherwise the check for a cleared state
  // further down would prove nothing.
  window_.setWindowStates(Qt::WindowMaximized);
  auto screens = std::make_shared<ScreenInfoClient>(&pipe_.application());
  WindowManagerClient client(&pipe_.application(), screens);
  bool shown = false;
  // The callback runs when the window is ready and returns the future of show, so the window is
  // shown as part of the request. It captures locals by reference, which is sound because the
  // runner is drained within this test.
  auto done = client.waitUntilReadyToShow(WindowOptions{}, [&]() -> async::Future<void> {
    shown = true;
    return client.show();
  });
  runner_.RunUntilIdle();
  // Stops the test if the chain is still pending, before get is called. The get then brings out
  // any failure the future holds.
  ASSERT_TRUE(done.ready());
  done.get();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(window_.windowStates().testFlag(Qt::WindowMaximized));
  EXPECT_EQ(window_.size(), QSize(390, 844));
  // Equal minimum and maximum sizes are what make the window fixed.
  EXPECT_EQ(window_.minimumSize(), QSize(390, 844));
  EXPECT_EQ(window_.maximumSize(), QSize(390, 844));
  // Offscreen the pointer sits on the only display.
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The offscreen platform may nudge a window taller than its screen by its
  // frame margin to keep the title bar reachable.
  EXPECT_EQ(window_.x(), area.x() + qRound((area.width() - 390) / 2.0));
  // The offset is half the spare height and turns negative on a short screen: with 600 available,
  // (600 - 844) / 2 gives -122, which puts the top edge above the screen.
  EXPECT_NEAR(window_.y(), area.y() + qRound((area.height() - 844) / 2.0), 3);
  EXPECT_TRUE(window_.isVisible());
}

}  // namespace
}  // namespace corvanta
