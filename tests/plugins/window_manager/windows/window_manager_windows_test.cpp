// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellscalingapi.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/platform/screen_info_client.h"
#include "app/core/platform/window_manager_client.h"
#include "channel_harness.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/host/host_plugins.h"
#include "corvanta/plugins/window_manager.h"
#include "fake_identity_platform.h"
#include "host_window.h"
#include "test_view_controller.h"
#include "win32_window_backend.h"
#include "win_test_util.h"
#include "window_manager_channel.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using host::testing::PumpUntil;
using Kind = MethodResponse::Kind;

// Drives the window manager and screen info plug-ins against real Win32 windows and compares the
// answers with what the system itself reports. The fixture creates a host window around a test
// engine view, then sends method calls from the application's end of the messenger and pumps the
// message loop until the answer arrives. Channel values are mostly logical pixels while Win32
// works in device pixels, so expectations are multiplied or divided by DPI / 96. One test builds
// its own backend to record dark mode calls, one goes through the client classes, and the last
// runs the plug-in without a view.
EncodableValue Size(double w, double h) { return EncodableMap{{"width", w}, {"height", h}}; }

// Satisfies the host's dependency by reporting success without touching any connection on the
// machine running the test.
class NoDisconnector final : public host::OtherVpnDisconnector {
 public:
  bool DisconnectOtherVpns() override { return true; }
};

// The host's window with the test engine and the host's plug-in list, shown
// after its first frame; the test talks from the application's end.
class Win32WindowPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    identity_platform_.machine_id = "GUID";
    host::HostDependencies dependencies;
    // The host window calls this factory while it is being created, so view_ stays null until
    // then. The raw pointer has to be taken before the move, because ownership passes to the
    // caller and the fixture only borrows the view.
    dependencies.create_view_controller = [this](int width, int height,
                                                 const engine::EngineProject& project) {
      auto view = std::make_unique<host::test_engine::TestViewController>(
          width, height, project, host::test_engine::TestEngineOptions{});
      view_ = view.get();
      return std::unique_ptr<engine::ViewController>(std::move(view));
    };
    dependencies.register_plugins = [](engine::ViewController& view) {
      host::RegisterPlugins(view, host::kHostPlugins);
    };
    dependencies.log = &log_;
    dependencies.identity = &identity_;
    dependencies.disconnector = &disconnector_;
    window_ = std::make_unique<host::HostWindow>(engine::EngineProject{}, std::move(dependencies));
    ASSERT_TRUE(window_->Create(L"Corvanta", {10, 10}, {640, 480}));
    // Create alone does not make the window visible. The tests read real geometry and visibility,
    // so set-up waits here until the window is on the screen.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(hwnd()) != FALSE; }));
    // The channels can only be built now, since view_ is filled in by the factory during window
    // creation.
    windows_ = std::make_unique<engine::MethodChannel>(view_->application_messenger(),
                                                       "corvanta/window_manager");
    screens_ = std::make_unique<engine::MethodChannel>(view_->application_messenger(),
                                                       "corvanta/screen_info");
  }
  void TearDown() override {
    // The channels go before the window because they were built on the messenger of the view that
    // the window was given.
    windows_.reset();
    screens_.reset();
    window_.reset();
    MSG message;
    // Messages still queued for this thread are removed without being dispatched, so nothing left
    // by this window, a WM_QUIT included, reaches the next test's message loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND hwnd() { return window_->GetHandle(); }
  MethodResponse Call(engine::MethodChannel& channel, const std::string& method,
                      EncodableValue args = {}) {
    // Sends one call and pumps messages until the reply callback has filled the optional, which
    // makes an asynchronous call read like a plain function. If no answer comes, the test is
    // marked as failed and an error response with code "test" is returned, so callers can still
    // inspect a value instead of dereferencing an empty optional.
    std::optional<MethodResponse> response;
    channel.InvokeMethod(method, std::move(args), [&](MethodResponse r) { response = r; });
    EXPECT_TRUE(PumpUntil([&] { return response.has_value(); })) << method;
    return response.value_or(MethodResponse::Error("test", "no answer"));
  }
  MethodResponse Wm(const std::string& method, EncodableValue args = {}) {
    return Call(*windows_, method, std::move(args));
  }
  // The client area (what the app draws) in screen pixels.
  RECT ClientOnScreen() {
    RECT client{};
    GetClientRect(hwnd(), &client);
    // A RECT is laid out as two POINTs, top left and bottom right, which is why it can be passed
    // as an array of two. Mapping to a null window converts client coordinates to screen
    // coordinates.
    MapWindowPoints(hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
  }
  // 96 DPI is a scale of 1, so a window at 144 DPI gives 1.5.
  double Scale() { return GetDpiForWindow(hwnd()) / 96.0; }

  // Declaration order matters here. The window receives pointers to the log, the identity and the
  // disconnector, so they are declared first and destroyed after it, and identity_platform_
  // precedes identity_, whose constructor takes it.
  host::testing::RecordingLog log_;
  host::testing::FakeIdentityPlatform identity_platform_;
  host::DeviceIdentity identity_{identity_platform_, host::kWindowsIdentityLabels};
  NoDisconnector disconnector_;
  std::unique_ptr<host::HostWindow> window_;
  // Borrowed from the window created in SetUp; it must not be used once window_ has been reset.
  host::test_engine::TestViewController* view_ = nullptr;
  std::unique_ptr<engine::MethodChannel> windows_;
  std::unique_ptr<engine::MethodChannel> screens_;
};

TEST_F(Win32WindowPluginsTest, SizeAndPositionAreTheClientAreaInLogicalPixels) {
  struct Case {
    double x, y, width, height;
  } cases[] = {{40, 30, 390, 844}, {200, 120, 500, 300}, {0, 0, 320, 240}};
  const double scale = Scale();
  EXPECT_EQ(Wm("getDevicePixelRatio").value, EncodableValue(scale));
  // Each case is set in logical pixels, measured in device pixels and read back in logical ones.
  // At a scale of 1.5 a size of 390 x 844 must give a client area of 585 x 1266, and a position of
  // (40, 30) must put its corner at (60, 45). The measured area excludes the frame, so a plug-in
  // that sized the outer window would fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(Wm("setSize", Size(c.width, c.height)).kind, Kind::kSuccess);
    ASSERT_EQ(Wm("setPosition", EncodableMap{{"x", c.x}, {"y", c.y}}).kind, Kind::kSuccess);
    RECT client = ClientOnScreen();
    EXPECT_EQ(client.left, std::lround(c.x * scale));
    EXPECT_EQ(client.top, std::lround(c.y * scale));
    EXPECT_EQ(client.right - client.left, std::lround(c.width * scale));
    EXPECT_EQ(client.bottom - client.top, std::lround(c.height * scale));
    EXPECT_EQ(Wm("getBounds").value,
              EncodableValue(
                  EncodableMap{{"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}}));
  }
  // Integers are numbers too; anything else is refused before the window.
  EXPECT_EQ(Wm("setSize", EncodableMap{{"width", 400}, {"height", 300}}).kind, Kind::kSuccess);
  EXPECT_EQ(ClientOnScreen().right - ClientOnScreen().left, std::lround(400 * scale));
  // Only the width is of the wrong type, so one bad field is enough to have the whole call
  // refused.
  EXPECT_EQ(Wm("setSize", EncodableMap{{"width", "wide"}, {"height", 1}}).code, "bad_args");
  EXPECT_EQ(Wm("setAlwaysOnTop").kind, Kind::kNotImplemented);
}

TEST_F(Win32WindowPluginsTest, SizeLimitsHoldAgainstEveryResize) {
  // The limits are sent in device pixels while setSize takes logical ones, so each limit below is
  // multiplied by this ratio and each expected client size is scaled the same way.
  const double ratio = Wm("getDevicePixelRatio").value.Get<double>();
  Wm("setSize", Size(500, 600));
  // Device pixels in, as the app sends them.
  Wm("setMinimumSize", Size(390 * ratio, 500 * ratio));
  Wm("setMaximumSize", Size(450 * ratio, 844 * ratio));
  struct Case {
    int frame_width, frame_height;  // asked of the system directly
    // A height of -1 means the height is not checked. In that case the 700 asked for is a frame
    // height, so the resulting client height depends on how thick the system draws the frame.
    LONG client_width, client_height;
  } cases[] = {{100, 100, 390, 500}, {2000, 2000, 450, 844}, {300, 700, 390, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame_width);
    // Resizing through the system instead of the channel shows that the window itself enforces the
    // limits. SWP_NOMOVE and SWP_NOZORDER make the call ignore the zero position and the null
    // window. At a scale of 1, a request for 100 x 100 must end as a 390 x 500 client area and
    // 2000 x 2000 as 450 x 844.
    SetWindowPos(hwnd(), nullptr, 0, 0, c.frame_width, c.frame_height, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = ClientOnScreen();
    EXPECT_EQ(client.right - client.left, std::lround(c.client_width * ratio));
    if (c.client_height > 0) {
      EXPECT_EQ(client.bottom - client.top, std::lround(c.client_height * ratio));
    }
  }
  // A new limit shrinks the window at once, only where it is exceeded.
  Wm("setMaximumSize", Size(400 * ratio, 520 * ratio));
  // At a scale of 1 the last case left the client 390 wide and taller than 520. The new maximum of
  // 400 x 520 therefore leaves the width alone and cuts only the height.
  RECT client = ClientOnScreen();
  EXPECT_EQ(client.right - client.left, std::lround(390 * ratio));
  EXPECT_EQ(client.bottom - client.top, std::lround(520 * ratio));
  // The fixed window the app asks for.
  Wm("setMinimumSize", Size(390 * ratio, 844 * ratio));
  // With minimum and maximum equal, one client size remains: the 900 asked for below is narrowed
  // to 390 and the 300 is raised to 844.
  Wm("setMaximumSize", Size(390 * ratio, 844 * ratio));
  SetWindowPos(hwnd(), nullptr, 0, 0, 900, 300, SWP_NOMOVE | SWP_NOZORDER);
  client = ClientOnScreen();
  EXPECT_EQ(client.right - client.left, std::lround(390 * ratio));
  EXPECT_EQ(client.bottom - client.top, std::lround(844 * ratio));
}

TEST_F(Win32WindowPluginsTest, StatesAreSetReadBackAndUndone) {
  Wm("setSize", Size(400, 300));
  Wm("setPosition", EncodableMap{{"x", 50.0}, {"y", 60.0}});
  // Taken after the size and position are set, this is the rectangle that the whole chain of state
  // changes must lead back to.
  const RECT before = ClientOnScreen();
  struct Step {
    const char* method;
    EncodableValue args;
    const char* query;
    bool expected;
    // What the system itself must report after the step, next to the plug-in's own answer. A
    // minimised window counts as iconic and not as zoomed, and full screen is neither of the two.
    BOOL zoomed, iconic;
  } steps[] = {
      {"maximize", {}, "isMaximized", true, TRUE, FALSE},
      {"unmaximize", {}, "isMaximized", false, FALSE, FALSE},
      {"minimize", {}, "isMinimized", true, FALSE, TRUE},
      {"restore", {}, "isMinimized", false, FALSE, FALSE},
      {"minimize", {}, "isMinimized", true, FALSE, TRUE},
      {"show", {}, "isMinimized", false, FALSE, FALSE},  // show restores first
      {"setFullScreen", EncodableMap{{"isFullScreen", true}}, "isFullScreen", true, FALSE, FALSE},
      {"setFullScreen", EncodableMap{{"isFullScreen", false}}, "isFullScreen", false, FALSE, FALSE},
  };
  // The steps build on each other: each starts from the state the previous one left, so their
  // order cannot be changed freely. The second "minimize", for example, is there to give "show"
  // something to restore.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.method);
    ASSERT_EQ(Wm(s.method, s.args).kind, Kind::kSuccess);
    EXPECT_EQ(Wm(s.query).value, EncodableValue(s.expected));
    EXPECT_EQ(IsZoomed(hwnd()), s.zoomed);
    EXPECT_EQ(IsIconic(hwnd()), s.iconic);
    if (std::string(s.method) == "setFullScreen" && s.expected) {
      // The whole monitor, without a frame.
      MONITORINFO monitor{};
      // GetMonitorInfoW fails unless cbSize holds the size of the structure before the call.
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
      RECT frame;
      GetWindowRect(hwnd(), &frame);
      EXPECT_TRUE(EqualRect(&frame, &monitor.rcMonitor));
      // WS_CAPTION consists of two style bits, and this check requires both to be gone.
      EXPECT_FALSE(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_CAPTION);
    }
  }
  // Back where it was, with its frame.
  RECT after = ClientOnScreen();
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_TRUE(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
}

// The title bar's buttons follow the request, its colour the user's theme.
TEST_F(Win32WindowPluginsTest, TitleBarStyleAndDarkMode) {
  constexpr wchar_t kThemeKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  DWORD saved = 0, size = sizeof saved;
  // Remembers whether the user had this value at all, so that the end of the test can either write
  // the old number back or delete the value again.
  const bool had = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme",
                                RRF_RT_REG_DWORD, nullptr, &saved, &size) == ERROR_SUCCESS;

  std::vector<std::pair<HWND, bool>> dark_calls;
  // A second backend is attached to the same view, separate from the one behind the channel, so
  // that the test can pass in its own function for the dark mode call and record it. It is given
  // the view's window, yet the style and the dark mode call are expected on the host window.
  engine::PluginRegistrar registrar("window_manager", view_->messenger(), view_->task_runner());
  registrar.set_view(view_->view_window());
  Win32WindowBackend backend(
      &registrar, [&](HWND window, bool dark) { dark_calls.emplace_back(window, dark); });
  struct Case {
    TitleBarStyle style;
    bool buttons;
    // An empty optional stands for a registry value that does not exist. The cases fix the rule
    // that only 0 means dark: 1, 2 and a missing value all give a light title bar.
    std::optional<DWORD> apps_use_light_theme;
    // Style bits that must all be set and bits that must all be clear after the call. The hidden
    // style keeps WS_THICKFRAME although the caption is gone.
    LONG_PTR present, absent;
    bool dark;
  } cases[] = {
      {TitleBarStyle::kNormal, true, 0, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       0, true},
      {TitleBarStyle::kNormal, false, 1, WS_CAPTION, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       false},
      {TitleBarStyle::kHidden, false, std::nullopt, WS_THICKFRAME, WS_CAPTION | WS_SYSMENU, false},
      {TitleBarStyle::kNormal, true, 2, WS_CAPTION | WS_SYSMENU, 0, false},
  };
  for (const auto& c : cases) {
    // The theme value must be in place before SetTitleBarStyle runs, since the dark flag recorded
    // during that call is compared with it.
    if (c.apps_use_light_theme) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD,
                      &*c.apps_use_light_theme, sizeof(DWORD));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
    }
    // Emptied for each case so that ElementsAre below proves exactly one dark mode call per style
    // change.
    dark_calls.clear();
    backend.SetTitleBarStyle(c.style, c.buttons);
    LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
    EXPECT_EQ(style & c.present, c.present);
    EXPECT_EQ(style & c.absent, 0);
    EXPECT_THAT(dark_calls, ::testing::ElementsAre(std::make_pair(hwnd(), c.dark)));
  }
  // The user's own setting is put back here. The loop above uses EXPECT and not ASSERT, so a
  // mismatch in one case does not return early and skip this step.
  if (had) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &saved,
                    sizeof saved);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
  }
  // Through the channel, with the system's own attribute call.
  EXPECT_EQ(Wm("setTitleBarStyle", EncodableMap{{"titleBarStyle", "normal"}}).kind, Kind::kSuccess);
}

TEST_F(Win32WindowPluginsTest, DisplaysAndPointerAreTheSystemsInLogicalPixels) {
  MethodResponse all = Call(*screens_, "getAllDisplays");
  ASSERT_EQ(all.kind, Kind::kSuccess);
  EXPECT_EQ(all.value.Get<engine::EncodableList>().size(),
            static_cast<size_t>(GetSystemMetrics(SM_CMONITORS)));

  MethodResponse primary = Call(*screens_, "getPrimaryDisplay");
  ASSERT_EQ(primary.kind, Kind::kSuccess);
  const auto& p = primary.value.Get<EncodableMap>();
  // The primary monitor has its top left corner at the origin, so this point finds it without
  // enumerating displays.
  HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  UINT dpi = 0, unused = 0;
  GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &unused);
  // At 144 DPI the scale is 1.5, so a monitor 1920 device pixels wide is expected as 1280. The
  // visible fields come from the work area, which leaves out the taskbar.
  const double s = dpi / 96.0;
  const RECT& b = info.rcMonitor;
  const RECT& w = info.rcWork;
  const std::pair<const char*, double> expected[] = {
      {"x", b.left / s},
      {"y", b.top / s},
      {"width", (b.right - b.left) / s},
      {"height", (b.bottom - b.top) / s},
      {"visibleX", w.left / s},
      {"visibleY", w.top / s},
      {"visibleWidth", (w.right - w.left) / s},
      {"visibleHeight", (w.bottom - w.top) / s},
      {"scaleFactor", s},
  };
  for (const auto& [key, value] : expected) {
    // Doubles are compared exactly, so the plug-in has to arrive at the very same quotient and not
    // at a rounded one.
    EXPECT_EQ(*engine::FindKey(p, key), EncodableValue(value)) << key;
  }
  EXPECT_THAT(engine::FindKey(p, "id")->Get<std::string>(), ::testing::StartsWith("\\\\.\\"));

  // SetCursorPos takes device pixels and the answer must be logical: at a scale of 1.5, (123, 234)
  // is expected as (82, 156).
  ASSERT_TRUE(SetCursorPos(123, 234));
  MethodResponse cursor = Call(*screens_, "getCursorScreenPoint");
  EXPECT_EQ(cursor.value, EncodableValue(EncodableMap{{"x", 123 / s}, {"y", 234 / s}}));
}

// The app's own start-up requests: a maximised window comes back as the
// fixed 390 x 844 client area centred on the work area under the pointer.
TEST_F(Win32WindowPluginsTest, TheAppsWindowRequestsGiveAFixedCentredWindow) {
  async::FakeClock clock;
  // The clients return futures, and this runtime is given the view's task runner, so pumping the
  // message loop below is what lets them finish.
  async::ScopedRuntime runtime(view_->task_runner(), &clock);
  ShowWindow(hwnd(), SW_MAXIMIZE);
  // The pointer decides which monitor's work area the window is centred on; the expectation
  // further down looks up the monitor at the same point.
  ASSERT_TRUE(SetCursorPos(5, 5));
  auto screens = std::make_shared<ScreenInfoClient>(view_->application_messenger());
  WindowManagerClient client(view_->application_messenger(), screens);
  bool shown = false;
  // The callback returns the future of show, so the test covers both that it is called and that
  // the window ends up visible.
  auto done = client.waitUntilReadyToShow(WindowOptions{}, [&]() -> async::Future<void> {
    shown = true;
    return client.show();
  });
  ASSERT_TRUE(PumpUntil([&] { return done.ready(); }));
  done.get();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(IsZoomed(hwnd()));
  EXPECT_TRUE(IsWindowVisible(hwnd()));

  const double s = Scale();
  RECT client_area = ClientOnScreen();
  EXPECT_EQ(client_area.right - client_area.left, std::lround(390 * s));
  EXPECT_EQ(client_area.bottom - client_area.top, std::lround(844 * s));
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint({5, 5}, MONITOR_DEFAULTTONEAREST), &info);
  const double work_x = info.rcWork.left / s, work_y = info.rcWork.top / s;
  const double work_w = (info.rcWork.right - info.rcWork.left) / s;
  const double work_h = (info.rcWork.bottom - info.rcWork.top) / s;
  // The position is rounded to a whole logical pixel first and only then scaled and rounded again.
  // With a 1920 x 1040 work area at the origin and a scale of 1.25, the logical area is 1536 x
  // 832. That gives x = 573, or 716 device pixels, and y = -6, or -8, as the window is taller than
  // the work area.
  EXPECT_EQ(client_area.left, std::lround(std::round(work_x + (work_w - 390) / 2) * s));
  EXPECT_EQ(client_area.top, std::lround(std::round(work_y + (work_h - 844) / 2) * s));
  // Fixed: the user cannot resize it.
  SetWindowPos(hwnd(), nullptr, 0, 0, 1000, 400, SWP_NOMOVE | SWP_NOZORDER);
  client_area = ClientOnScreen();
  EXPECT_EQ(client_area.right - client_area.left, std::lround(390 * s));
  EXPECT_EQ(client_area.bottom - client_area.top, std::lround(844 * s));
}

TEST(Win32WindowBackendTest, WithoutAViewEveryWindowCallFails) {
  host::test_engine::Win32TaskRunner runner;
  engine::MessengerPipe pipe(&runner);
  // No view is set on this registrar, which is the condition under test.
  engine::PluginRegistrar registrar("window_manager", &pipe.platform(), &runner);
  RegisterWindowManagerPlugin(&registrar);
  engine::MethodChannel channel(&pipe.application(), "corvanta/window_manager");
  for (const char* method : {"setSize", "show", "getBounds", "ensureInitialized"}) {
    std::optional<MethodResponse> r;
    // The arguments are valid for setSize, so its refusal must come from the missing window and
    // not from bad_args. Only ensureInitialized needs no window and must succeed.
    channel.InvokeMethod(method, Size(1, 1), [&](MethodResponse x) { r = std::move(x); });
    ASSERT_TRUE(PumpUntil([&] { return r.has_value(); }));
    EXPECT_EQ(r->kind == Kind::kSuccess ? "success" : r->code,
              std::string(method) == "ensureInitialized" ? "success" : "no_window")
        << method;
  }
}

}  // namespace
}  // namespace corvanta::plugins
