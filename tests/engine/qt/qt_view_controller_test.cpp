#include "corvanta/engine/qt_view_controller.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"

namespace corvanta::engine {
namespace {

class QtViewControllerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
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
  view.SetNextFrameCallback([&] { ++frames; });
  view.window()->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 5000));
  view.ForceRedraw();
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
  EXPECT_EQ(reply->value, EncodableValue(EncodableMap{{"on", true}}));
  EXPECT_EQ(view.GetRegistrarForPlugin("screen_info")->view(), view.window());
}

}  // namespace
}  // namespace corvanta::engine
