/*
 * Drives a QtViewController against module files named under TEST_MODULE_DIR. A test builds a view
 * from Project(), checks valid() or error(), and then works through its window, messenger or
 * lifecycle. Qt delivers frames and window changes through the event loop, so tests wait with
 * QTest::qWaitFor, which keeps processing events until the condition holds or five seconds pass.
 * One QGuiApplication, set up in SetUpTestSuite, serves the whole suite and has to exist before a
 * view makes its window.
 */
#include "corvanta/engine/qt_view_controller.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/view_lifecycle.h"

namespace corvanta::engine {
namespace {

class QtViewControllerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QGuiApplication refers to argc and argv for as long as it lives, so they and the name they
    // point to are static rather than locals of this function.
    static int argc = 1;
    static char name[] = "engine_qt_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }

  static EngineProject Project(const std::string& module, std::vector<std::string> args = {}) {
    EngineProject p;
    p.app_module_path = std::string(TEST_MODULE_DIR) + "/" + module;
    p.entrypoint_arguments = std::move(args);
    return p;
  }
};

TEST_F(QtViewControllerTest, UnusableModulesAreClearErrorsNotCrashes) {
  struct Case {
    const char* module;
    std::vector<std::string> args;
    const char* message;
  };
  // The cases fail at successive stages: finding the file, finding its entry point, and running
  // it. The 7 in the last message is what corvanta_app_main returns for --fail.
  for (const Case& c : {Case{"missing.so", {}, "not found"},
                        Case{"no_entry_module.so", {}, "no entry point corvanta_app_main"},
                        Case{"test_app_module.so", {"--fail"}, "failed to start (code 7)"}}) {
    SCOPED_TRACE(c.module);
    QtViewController view(390, 844, Project(c.module, c.args));
    EXPECT_FALSE(view.valid());
    EXPECT_TRUE(view.error().contains(QString::fromLatin1(c.message)))
        << view.error().toStdString();
  }
}

TEST_F(QtViewControllerTest, StartsHiddenAndCallsBackOnceAfterTheFirstFrame) {
  QtViewController view(390, 844, Project("test_app_module.so"));
  ASSERT_TRUE(view.valid()) << view.error().toStdString();
  EXPECT_FALSE(view.window()->isVisible());
  EXPECT_EQ(view.window()->size(), QSize(390, 844));
  int frames = 0;
  // Registered before show(), so the first frame cannot be drawn ahead of it.
  view.SetNextFrameCallback([&] { ++frames; });
  view.window()->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 5000));
  view.ForceRedraw();
  // These 100 ms of event processing give the redraw time to raise the count to 2 if the callback
  // were still registered.
  QTest::qWait(100);
  EXPECT_EQ(frames, 1) << "the callback is one-shot";
}

TEST_F(QtViewControllerTest, PlatformSideReachesTheModuleThroughTheMessenger) {
  QtViewController view(390, 844, Project("test_app_module.so"));
  ASSERT_TRUE(view.valid());
  MethodChannel host(view.messenger(), "test/echo");
  std::optional<MethodResponse> reply;
  host.InvokeMethod("echo", EncodableMap{{"on", true}},
                    [&](MethodResponse r) { reply = std::move(r); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
  EXPECT_EQ(reply->kind, MethodResponse::Kind::kSuccess);
  // The module's test/echo handler returns the arguments as they came, so an equal map shows that
  // the call and its answer both crossed the messenger intact.
  EXPECT_EQ(reply->value, EncodableValue(EncodableMap{{"on", true}}));
  EXPECT_EQ(view.GetRegistrarForPlugin("screen_info")->view(), view.window());
}

// What the application module hears about the view: shown and active,
// another application in front, or hidden (minimised, or closed to the
// tray, as the Qt window itself or as the host's top-level window says).
TEST_F(QtViewControllerTest, TheLifecycleFollowsTheWindowAndTheHostsMessages) {
  using State = ViewLifecycle::State;
  QtViewController view(390, 844, Project("test_app_module.so"));
  ASSERT_TRUE(view.valid()) << view.error().toStdString();
  ViewLifecycle* lifecycle = view.lifecycle();
  ASSERT_TRUE(lifecycle);
  EXPECT_EQ(lifecycle->state(), State::hidden);
  int changes = 0;
  QObject::connect(lifecycle, &ViewLifecycle::stateChanged, [&] { ++changes; });

  view.window()->show();
  view.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lifecycle->state() == State::resumed; }, 5000));

  // The Qt window hidden or minimised by the Linux host.
  view.window()->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lifecycle->state() == State::hidden; }, 5000));
  view.window()->showMinimized();
  QTest::qWait(50);
  EXPECT_EQ(lifecycle->state(), State::hidden);
  view.window()->showNormal();
  view.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lifecycle->state() == State::resumed; }, 5000));

  // The host's top-level window messages (Win32 numbers): message, wparam.
  // From the first of them on, the host's word on showing counts.
  constexpr uint32_t kSize = 0x0005, kShowWindow = 0x0018, kActivateApp = 0x001C, kPaint = 0x000F;
  // Steps run in order on one view, and each starts in the state the previous one left. For kSize,
  // wparam 1 is minimised and 0 restored; for kShowWindow and kActivateApp, 0 means hidden or
  // deactivated. kPaint expects hidden only because the tray step before it ended there.
  const struct {
    const char* what;
    uint32_t message;
    uintptr_t wparam;
    State expected;
  } steps[] = {
      {"another application activated", kActivateApp, 0, State::inactive},
      {"back in front", kActivateApp, 1, State::resumed},
      {"minimised", kSize, 1, State::hidden},
      {"restored", kSize, 0, State::resumed},
      {"closed to the tray", kShowWindow, 0, State::hidden},
      {"a message of no interest", kPaint, 0, State::hidden},
      {"opened from the tray", kShowWindow, 1, State::resumed},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = changes;
    const State was = lifecycle->state();
    EXPECT_FALSE(view.HandleTopLevelWindowProc(nullptr, step.message, step.wparam, 0))
        << "never consumed";
    EXPECT_EQ(lifecycle->state(), step.expected);
    // One signal per real change: going from inactive to resumed counts 1, while kPaint stays at
    // hidden and counts 0.
    EXPECT_EQ(changes - before, was == step.expected ? 0 : 1);
  }
  // The embedded view's own window no longer decides.
  view.window()->hide();
  QTest::qWait(50);
  EXPECT_EQ(lifecycle->state(), State::resumed);
}

}  // namespace
}  // namespace corvanta::engine
