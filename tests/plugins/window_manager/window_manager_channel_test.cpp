/*
 * Checks how the window_manager channel turns method calls into backend calls. A call passes
 * through the harness to WindowManagerChannel, which checks the arguments, converts units where
 * needed and calls FakeWindowBackend. The fake logs commands as short text lines in call order and
 * answers queries from plain fields that the tests set. Error cases also check that the log stayed
 * empty, so a refused call is known to have had no effect.
 */
#include "window_manager_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_channel_harness.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using Kind = MethodResponse::Kind;
using ::testing::ElementsAre;

// Records what the channel asks of the window, one line per call.
class FakeWindowBackend final : public WindowBackend {
 public:
  bool has_window = true;
  bool full_screen = false, maximized = false, minimized = false;
  // Not 1, so that a missing or doubled conversion from device to logical pixels changes the
  // logged numbers.
  double ratio = 2.0;
  std::vector<std::string> calls;

  bool HasWindow() const override { return has_window; }
  // The suffix " buttons" appears only when they are wanted, so "title hidden" means hidden and
  // without buttons.
  void SetTitleBarStyle(TitleBarStyle style, bool buttons) override {
    Record(std::string("title ") + (style == TitleBarStyle::kHidden ? "hidden" : "normal") +
           (buttons ? " buttons" : ""));
  }
  // Setting a state through the fake is logged but does not change these fields; queries see what
  // the test assigned.
  bool IsFullScreen() const override { return full_screen; }
  void SetFullScreen(bool on) override { Record(on ? "full screen on" : "full screen off"); }
  bool IsMaximized() const override { return maximized; }
  void Maximize() override { Record("maximize"); }
  void Unmaximize() override { Record("unmaximize"); }
  bool IsMinimized() const override { return minimized; }
  void Minimize() override { Record("minimize"); }
  void Restore() override { Record("restore"); }
  double DevicePixelRatio() const override { return ratio; }
  void SetSize(double w, double h) override { Record("size", w, h); }
  void SetPosition(double x, double y) override { Record("position", x, y); }
  WindowBounds Bounds() const override { return {10, 20, 390, 844}; }
  void SetMinimumSize(double w, double h) override { Record("minimum", w, h); }
  void SetMaximumSize(double w, double h) override { Record("maximum", w, h); }
  void Show() override { Record("show"); }
  void Focus() override { Record("focus"); }

 private:
  void Record(std::string what) { calls.push_back(std::move(what)); }
  // Logs tenths as whole numbers, which keeps one decimal without floating-point text: 390.5
  // becomes 3905 and -835 becomes -8350.
  void Record(const char* what, double a, double b) {
    calls.push_back(std::string(what) + " " + std::to_string(int(a * 10)) + " " +
                    std::to_string(int(b * 10)));
  }
};

class WindowManagerChannelTest : public ::testing::Test {
 protected:
  // The arguments are moved on to the harness, so each call needs its own value; the loops below
  // pass copies.
  MethodResponse Call(const std::string& method, EncodableValue args = {}) {
    return harness_.Call(method, std::move(args));
  }

  testing::PluginChannelHarness harness_{"corvanta/window_manager"};
  FakeWindowBackend backend_;
  // Last, because it is built from the two members above and must be gone before them.
  WindowManagerChannel channel_{harness_.platform(), backend_};
};

TEST_F(WindowManagerChannelTest, CallsReachTheBackendInLogicalPixels) {
  // The steps run in order on one channel and are compared with a single log. The size and
  // position rows mix double, int32 and int64 values, which must all be taken as numbers. The
  // maximum width of 781 is odd on purpose: halved it is 390.5, logged as 3905, so rounding to
  // whole pixels would show.
  struct Step {
    const char* method;
    EncodableValue args;
  } steps[] = {
      {"ensureInitialized", {}},
      {"waitUntilReadyToShow", {}},
      {"setTitleBarStyle", EncodableMap{{"titleBarStyle", "normal"}}},  // buttons by default
      {"setTitleBarStyle",
       EncodableMap{{"titleBarStyle", "hidden"}, {"windowButtonVisibility", false}}},
      {"setFullScreen", EncodableMap{{"isFullScreen", true}}},
      {"maximize", {}},
      {"unmaximize", {}},
      {"minimize", {}},
      {"restore", {}},
      {"setSize", EncodableMap{{"width", 390.0}, {"height", int32_t{844}}}},
      {"setPosition", EncodableMap{{"x", -835.0}, {"y", int64_t{90}}}},
      // Device pixels in: halved at a ratio of 2.
      {"setMinimumSize", EncodableMap{{"width", 780.0}, {"height", 1688.0}}},
      {"setMaximumSize", EncodableMap{{"width", 781.0}, {"height", 1688.0}}},
      {"show", {}},
      {"focus", {}},
  };
  for (const auto& s : steps) EXPECT_EQ(Call(s.method, s.args).kind, Kind::kSuccess) << s.method;
  // Fifteen steps leave thirteen lines: ensureInitialized and waitUntilReadyToShow succeed without
  // asking the backend for anything that is logged.
  EXPECT_THAT(
      backend_.calls,
      ElementsAre("title normal buttons", "title hidden", "full screen on", "maximize",
                  "unmaximize", "minimize", "restore", "size 3900 8440", "position -8350 900",
                  "minimum 3900 8440", "maximum 3905 8440", "show", "focus"));
}

TEST_F(WindowManagerChannelTest, QueriesAnswerFromTheBackend) {
  // One state is true and the other two false, so a query wired to the wrong state would give
  // itself away.
  backend_.maximized = true;
  EXPECT_EQ(Call("isMaximized").value, EncodableValue(true));
  EXPECT_EQ(Call("isMinimized").value, EncodableValue(false));
  EXPECT_EQ(Call("isFullScreen").value, EncodableValue(false));
  EXPECT_EQ(Call("getDevicePixelRatio").value, EncodableValue(2.0));
  EXPECT_EQ(
      Call("getBounds").value,
      EncodableValue(EncodableMap{{"x", 10.0}, {"y", 20.0}, {"width", 390.0}, {"height", 844.0}}));
}

TEST_F(WindowManagerChannelTest, BadArgumentsNoWindowAndUnknownMethods) {
  // Each row has a missing key, a value of the wrong type or no map at all. Nothing is coerced:
  // the string "1" is not a width and the integer 1 is not a bool.
  struct Case {
    const char* method;
    EncodableValue args;
    std::string code;
  } cases[] = {
      {"setSize", EncodableMap{{"width", 1.0}}, "bad_args"},
      {"setSize", EncodableMap{{"width", "1"}, {"height", 1.0}}, "bad_args"},
      {"setPosition", "nowhere", "bad_args"},
      {"setFullScreen", EncodableMap{{"isFullScreen", 1}}, "bad_args"},
      {"setTitleBarStyle", EncodableMap{}, "bad_args"},
      {"setMinimumSize", {}, "bad_args"},
  };
  for (const auto& c : cases) {
    MethodResponse r = Call(c.method, c.args);
    EXPECT_EQ(r.code, c.code) << c.method << " " << engine::ToDebugString(c.args);
  }
  // Arguments are checked before the backend is touched, so a half-valid call such as a width
  // without a height changes nothing.
  EXPECT_TRUE(backend_.calls.empty());
  EXPECT_EQ(Call("setAlwaysOnTop").kind, Kind::kNotImplemented);

  // Without a window, ensureInitialized still succeeds, while commands and queries answer
  // "no_window" even when their arguments are good.
  backend_.has_window = false;
  EXPECT_EQ(Call("ensureInitialized").kind, Kind::kSuccess);
  EXPECT_EQ(Call("setSize", EncodableMap{{"width", 1.0}, {"height", 1.0}}).code, "no_window");
  EXPECT_EQ(Call("isMaximized").code, "no_window");
  EXPECT_TRUE(backend_.calls.empty());
}

}  // namespace
}  // namespace corvanta::plugins
