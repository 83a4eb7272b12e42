/*
 * Drives a real HostWindow through Win32 messages and checks what comes out: window state, log
 * lines, the tray menu and the calls that reach the app side. The fixture gives the window a
 * factory that builds a test view and keeps a raw pointer to it, so a test can look inside the
 * view once Create has run. Sent messages are handled before SendMessageW returns, so their direct
 * effects are checked at once. Frames and channel answers may come later and are awaited by
 * pumping this thread's messages.
 */
#include "host_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "corvanta/host/host_plugins.h"
#include "fake_identity_platform.h"
#include "test_view_controller.h"
#include "win_test_util.h"

namespace corvanta::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using test_engine::TestEngineOptions;
using test_engine::TestViewController;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PumpUntil;

// Reports success without touching a real VPN and counts its calls, so a test can tell that the
// channel method reached this dependency.
class FakeDisconnector final : public OtherVpnDisconnector {
 public:
  int calls = 0;
  bool DisconnectOtherVpns() override {
    ++calls;
    return true;
  }
};

// One row of the popup as read back from the system. The defaulted comparison lets whole menus be
// compared as vectors, order included.
struct MenuEntry {
  UINT id;
  std::string text;  // empty for a separator
  bool operator==(const MenuEntry&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints entries with it when a comparison
// fails.
void PrintTo(const MenuEntry& e, std::ostream* os) { *os << e.id << ":" << e.text; }

// TrackPopupMenu runs its own modal loop; a thread timer reads the open menu
// through its window and closes it.
std::vector<MenuEntry> g_menu;
// Tells a menu that was read from one that never opened, because g_menu keeps its last contents.
// Both are globals since a timer callback gets no user pointer.
bool g_menu_seen = false;

// Fires repeatedly until the popup is on screen, then reads it once. The popup is found by its
// window class, "#32768", which the system uses for menus.
void CALLBACK ReadAndCloseMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  // The timer stays armed here, so the next tick tries again.
  if (!popup || !IsWindowVisible(popup)) return;
  // SetTimer repeats; without this a later tick could read and close the next menu a test opens.
  KillTimer(nullptr, timer);
  auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  g_menu.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    // A separator has no string, so the zeroed buffer stays empty and the entry gets an empty
    // text.
    GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
    UINT id = GetMenuItemID(menu, i);
    std::string narrow;
    // The cast keeps one byte for each character, which is exact for ASCII labels such as the ones
    // the tests expect.
    for (wchar_t* c = text; *c; ++c) narrow += static_cast<char>(*c);
    // GetMenuItemID gives -1 for an entry that opens a submenu; it is stored as 0, the id the
    // expected lists use for separators.
    g_menu.push_back({id == static_cast<UINT>(-1) ? 0 : id, narrow});
  }
  g_menu_seen = true;
  // Ends the menu's modal loop, so the call that opened the menu can return to the test.
  EndMenu();
}

class HostWindowTest : public ::testing::Test {
 protected:
  HostWindowTest() {
    identity_platform_.machine_id = "GUID";
    // options_ is read when this factory runs, so a test must change it before CreateWindowObject.
    dependencies_.create_view_controller = [this](int width, int height,
                                                  const engine::EngineProject& project) {
      auto view = std::make_unique<TestViewController>(width, height, project, options_);
      // Taken before ownership moves to the caller. The pointer is good only while the window
      // keeps its view, so it must not be used once the window has been destroyed.
      view_ = view.get();
      return std::unique_ptr<engine::ViewController>(std::move(view));
    };
    dependencies_.register_plugins = [](engine::ViewController& view) {
      RegisterPlugins(view, kHostPlugins);
    };
    // Plain pointers to fixture members: the fixture owns the log, the identity and the
    // disconnector, and they have to outlive the window.
    dependencies_.log = &log_;
    dependencies_.identity = &identity_;
    dependencies_.disconnector = &disconnector_;
  }

  ~HostWindowTest() override {
    // The window goes first, so that a quit message it posts is already in the queue when the loop
    // below drains it.
    window_.reset();
    MSG message;  // a quit posted by a destroyed window must not leak into the next test
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // Returns what Create reports. On failure window_ still holds the object, so a test can go on to
  // call Destroy on it.
  bool CreateWindowObject() {
    window_ =
        std::make_unique<HostWindow>(engine::EngineProject{"a", "b", "c", {"x"}}, dependencies_);
    return window_->Create(L"Corvanta", {10, 10}, {1280, 720});
  }
  HWND hwnd() { return window_->GetHandle(); }
  bool Visible() { return IsWindowVisible(hwnd()) != FALSE; }
  // ASSERT_TRUE leaves only this helper: after a time-out the test is marked as failed but its
  // next lines still run.
  void ShowFirstFrame() {
    ASSERT_TRUE(PumpUntil([&] { return Visible(); }));
  }

  // Calls a host method as the app would and pumps until the reply callback has run. A missing
  // answer fails the test and comes back as an error response, so callers can read the result
  // without a check of their own.
  MethodResponse AppCall(const std::string& channel, const std::string& method,
                         EncodableValue arguments = {}) {
    std::optional<MethodResponse> response;
    view_->application().Call(channel, method, std::move(arguments),
                              [&](const MethodResponse& r) { response = r; });
    EXPECT_TRUE(PumpUntil([&] { return response.has_value(); }));
    return response.value_or(MethodResponse::Error("test", "no answer"));
  }
  // Opens the tray menu as a right click does and returns its rows, or an empty vector when no
  // menu was read in time.
  std::vector<MenuEntry> OpenTrayMenu() {
    g_menu_seen = false;
    // Must be set before the message is sent: a handler that tracks a popup does not return until
    // the menu closes, and this timer is what closes it.
    SetTimer(nullptr, 0, 50, ReadAndCloseMenu);
    SendMessageW(hwnd(), kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
    PumpUntil([] { return g_menu_seen; }, 3000);
    return g_menu_seen ? g_menu : std::vector<MenuEntry>{};
  }
  // The app's view of host-to-app calls after letting the messenger run.
  std::vector<std::string> Received() {
    // The condition never holds, so this pumps for the whole 100 ms. Without that wait, an empty
    // list could just mean that a call was still on its way.
    PumpUntil([] { return false; }, 100);
    // The list grows over the whole test and is not cleared by reading, so later checks repeat the
    // earlier entries.
    return view_->application().received();
  }

  TestEngineOptions options_;
  testing::RecordingLog log_;
  testing::FakeIdentityPlatform identity_platform_;
  DeviceIdentity identity_{identity_platform_, kWindowsIdentityLabels};
  FakeDisconnector disconnector_;
  HostDependencies dependencies_;
  std::unique_ptr<HostWindow> window_;
  // Null until the view factory has run.
  TestViewController* view_ = nullptr;
};

TEST_F(HostWindowTest, StaysHiddenUntilTheFirstFrameThenShows) {
  // The delay is twice the 200 ms watched below, so the window must still be hidden then;
  // ShowFirstFrame's default limit of 5 seconds leaves ample room for the frame.
  options_.first_frame_delay_ms = 400;
  ASSERT_TRUE(CreateWindowObject());
  ASSERT_TRUE(IsWindow(hwnd()));
  EXPECT_FALSE(Visible());
  EXPECT_FALSE(PumpUntil([&] { return Visible(); }, 200));
  EXPECT_EQ(view_->frames(), 0);

  ShowFirstFrame();
  EXPECT_EQ(view_->frames(), 1);
  EXPECT_THAT(log_.lines,
              ElementsAre("HostWindow::OnCreate started", "HostWindow::OnCreate succeeded"));
  // The view fills the client area as a child.
  EXPECT_EQ(GetParent(static_cast<HWND>(view_->view_window())), hwnd());
  RECT client, view;
  GetClientRect(hwnd(), &client);
  GetClientRect(static_cast<HWND>(view_->view_window()), &view);
  EXPECT_EQ(view.right, client.right);
  EXPECT_EQ(view.bottom, client.bottom);
  // The view is created at the size of the client area, not at the outer size passed to Create.
  EXPECT_EQ(view_->initial_width(), client.right);
  EXPECT_EQ(view_->initial_height(), client.bottom);
  EXPECT_THAT(view_->registrar_requests(),
              ElementsAre("screen_info", "url_launcher", "window_manager", "wireguard_tunnel"));
  EXPECT_TRUE(window_->tray_icon_added());
}

TEST_F(HostWindowTest, TheViewFollowsTheClientArea) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  // SWP_NOMOVE makes the zero position count for nothing; 700 by 500 is the outer size, frame
  // included.
  SetWindowPos(hwnd(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  RECT client, view;
  GetClientRect(hwnd(), &client);
  GetClientRect(static_cast<HWND>(view_->view_window()), &view);
  EXPECT_EQ(view.right, client.right);
  EXPECT_EQ(view.bottom, client.bottom);
  // The frame takes part of the 700, so the view cannot have matched the client area by simply
  // taking the outer width.
  EXPECT_LT(client.right, 700);
}

TEST_F(HostWindowTest, IsCreatedAtTheScaledRectangle) {
  ASSERT_TRUE(CreateWindowObject());
  // 96 DPI is scale 1.0. On a 144 DPI monitor the scale is 1.5, so 10 becomes 15 and 1280 by 720
  // becomes 1920 by 1080.
  double scale =
      Win32Window::MonitorDpi(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST)) / 96.0;
  RECT frame;
  GetWindowRect(hwnd(), &frame);
  EXPECT_EQ(frame.left, static_cast<int>(10 * scale));
  EXPECT_EQ(frame.top, static_cast<int>(10 * scale));
  EXPECT_EQ(frame.right - frame.left, static_cast<int>(1280 * scale));
  EXPECT_EQ(frame.bottom - frame.top, static_cast<int>(720 * scale));

  // A DPI change moves the window to the rectangle the system suggests.
  RECT suggested{100, 120, 100 + 800, 120 + 500};
  // The new DPI of 120 travels in both halves of wParam, but the size must come from the
  // rectangle: exactly 800 by 500, with no further scaling.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(hwnd(), &frame);
  EXPECT_EQ(frame.left, 100);
  EXPECT_EQ(frame.top, 120);
  EXPECT_EQ(frame.right - frame.left, 800);
  EXPECT_EQ(frame.bottom - frame.top, 500);
}

TEST_F(HostWindowTest, CloseHidesAndKeepsEverythingRunning) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(Visible());
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_NE(window_->view_controller(), nullptr);
  EXPECT_TRUE(window_->tray_icon_added());
  EXPECT_THAT(Received(), IsEmpty());  // hiding tells the app nothing
  // The channels still answer.
  EXPECT_EQ(AppCall("corvanta/device", "getVpnStatusSnapshot").kind,
            MethodResponse::Kind::kSuccess);
}

// The menu offers the opposite of the current state, and the state comes from the app's
// setVpnState. Each push is followed by opening the menu again.
TEST_F(HostWindowTest, TrayMenuFollowsTheStateTheAppPushes) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  const std::vector<MenuEntry> off = {
      {2001, "Open Corvanta"}, {0, ""}, {2002, "Turn Corvanta on"}, {0, ""}, {2004, "Exit"}};
  const std::vector<MenuEntry> on = {
      {2001, "Open Corvanta"}, {0, ""}, {2003, "Turn Corvanta off"}, {0, ""}, {2004, "Exit"}};
  // Before any push the state counts as off.
  EXPECT_EQ(OpenTrayMenu(), off);

  EXPECT_EQ(AppCall("corvanta/menu_bar", "setVpnState", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kSuccess);
  EXPECT_EQ(OpenTrayMenu(), on);
  // The pushed state also shows in the device channel's snapshot, so the two channels must agree.
  EncodableMap snapshot =
      AppCall("corvanta/device", "getVpnStatusSnapshot").value.Get<EncodableMap>();
  EXPECT_EQ(*engine::FindKey(snapshot, "our_status"), EncodableValue("connected"));

  // The value is the string "false", not a boolean, so the state stays on and the menu still
  // offers to turn it off.
  AppCall("corvanta/menu_bar", "setVpnState", EncodableMap{{"on", "false"}});  // ignored
  EXPECT_EQ(OpenTrayMenu(), on);
  AppCall("corvanta/menu_bar", "setVpnState", EncodableMap{{"on", false}});
  EXPECT_EQ(OpenTrayMenu(), off);
  // WM_CONTEXTMENU opens it too.
  g_menu_seen = false;
  // Done by hand because OpenTrayMenu sends WM_RBUTTONUP. The flag is reset first, or the earlier
  // menu would satisfy the wait.
  SetTimer(nullptr, 0, 50, ReadAndCloseMenu);
  SendMessageW(hwnd(), kTrayCallbackMessage, kTrayIconId, WM_CONTEXTMENU);
  EXPECT_TRUE(PumpUntil([] { return g_menu_seen; }, 3000));
  // Opening menus and taking state from the app must not send anything back to the app.
  EXPECT_THAT(Received(), IsEmpty());
}

TEST_F(HostWindowTest, TrayClicksShowTheWindowAndTellTheApp) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  ASSERT_FALSE(Visible());

  // Sends the command directly, as if the menu entry had been picked, so no popup has to open.
  SendMessageW(hwnd(), WM_COMMAND, kTrayTurnOn, 0);
  EXPECT_FALSE(Visible());  // turning on from the tray leaves the window hidden
  EXPECT_THAT(Received(), ElementsAre("menuBarConnect"));

  EXPECT_EQ(SendMessageW(hwnd(), kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP), 0);
  EXPECT_TRUE(Visible());
  EXPECT_THAT(Received(), ElementsAre("menuBarConnect", "windowBecameVisible"));

  // A minimized window still counts as visible, so the double click must restore it as well as
  // show it.
  ShowWindow(hwnd(), SW_MINIMIZE);
  SendMessageW(hwnd(), kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(IsIconic(hwnd()));
  SendMessageW(hwnd(), WM_COMMAND, kTrayOpen, 0);
  SendMessageW(hwnd(), WM_COMMAND, kTrayTurnOff, 0);
  SendMessageW(hwnd(), kTrayCallbackMessage, kTrayIconId, WM_MOUSEMOVE);  // not ours
  // The three windowBecameVisible entries come from the single click, the double click and the
  // Open command, the last sent while the window was already showing. The mouse move adds nothing.
  EXPECT_THAT(Received(),
              ElementsAre("menuBarConnect", "windowBecameVisible", "windowBecameVisible",
                          "windowBecameVisible", "menuBarDisconnect"));
}

TEST_F(HostWindowTest, ExitLogsDestroysTheWindowAndPostsQuitZero) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  window_->SetQuitOnClose(true);
  // Kept aside because GetHandle returns null once the window is gone.
  HWND handle = hwnd();
  SendMessageW(handle, WM_COMMAND, MAKEWPARAM(kTrayExit, 0), 0);

  EXPECT_TRUE(window_->exit_requested());
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(window_->GetHandle(), nullptr);
  EXPECT_FALSE(window_->tray_icon_added());
  // The view is gone too, so view_ must not be touched from here on.
  EXPECT_EQ(window_->view_controller(), nullptr);
  EXPECT_EQ(log_.lines.back(), "ExitApplication requested");
  MSG message;
  // Looks for WM_QUIT alone and takes it off the queue; its wParam is the exit code, zero for a
  // normal exit.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
}

TEST_F(HostWindowTest, DeviceChannelAnswersThroughTheEngine) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  MethodResponse identity = AppCall("corvanta/device", "getDeviceIdentity");
  ASSERT_EQ(identity.kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(*engine::FindKey(identity.value.Get<EncodableMap>(), "source"),
            EncodableValue("windows_appdata"));
  // True is the fake's own return value passed through, and the count shows that one call on the
  // channel led to one call on the dependency.
  EXPECT_EQ(AppCall("corvanta/device", "disconnectOtherVpns").value, EncodableValue(true));
  EXPECT_EQ(disconnector_.calls, 1);
  EXPECT_EQ(AppCall("corvanta/device", "isVpnActive").kind, MethodResponse::Kind::kNotImplemented);
  EXPECT_THAT(log_.lines, Contains("corvanta/device method not implemented: isVpnActive"));
  // menuBarConnect goes from host to app, so calling it the other way must be refused.
  EXPECT_EQ(AppCall("corvanta/menu_bar", "menuBarConnect").kind,
            MethodResponse::Kind::kNotImplemented);
}

// Every plug-in of the host's list has its Windows backend registered; the
// tunnel, without its native side yet, refuses a start with the error the
// app shows as its missing-module message.
TEST_F(HostWindowTest, EveryPluginAnswersThroughTheEngine) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  const std::string config =
      "[Interface]\nPrivateKey = AAfZSZa0Pt4KH803kF+bfxQ3pmKm2/U5OLExUTP/ElN=\n"
      "Address = 10.7.0.2/32\n[Peer]\nPublicKey = "
      "JTA7RlFcZ3J9iJOeqbS/ytXg6/YBDBciLThDTllkb3o=\nAllowedIPs = 10.7.0.0/24\n";
  struct Case {
    const char* channel;
    // The rows run in order on one window: initialize comes before start, and stop follows the
    // refused start.
    const char* method;
    EncodableValue arguments;
    std::string expected;  // "success" or an error code
  } cases[] = {
      {"corvanta/window_manager", "ensureInitialized", {}, "success"},
      {"corvanta/window_manager", "isMinimized", {}, "success"},
      {"corvanta/screen_info", "getPrimaryDisplay", {}, "success"},
      {"corvanta/url_launcher", "launch", EncodableMap{{"url", "file:///C:/x"}}, "unsupported_url"},
      {"corvanta/wireguard_tunnel", "stage", {}, "success"},
      {"corvanta/wireguard_tunnel", "initialize",
       EncodableMap{{"interfaceName", "wg0"}, {"vpnName", "Corvanta"}, {"appGroup", "g"}},
       "success"},
      {"corvanta/wireguard_tunnel", "start",
       EncodableMap{{"serverAddress", "10.7.254.1"},
                    {"wgQuickConfig", config},
                    {"providerBundleIdentifier", "p"}},
       "wireguard_plugin_not_found"},
      {"corvanta/wireguard_tunnel", "stop", {}, "success"},
  };
  for (const auto& c : cases) {
    MethodResponse r = AppCall(c.channel, c.method, c.arguments);
    // Folds a response into one string, so that a success and an error code can share the expected
    // column.
    EXPECT_EQ(r.kind == MethodResponse::Kind::kSuccess ? "success" : r.code, c.expected)
        << c.channel << " " << c.method << ": " << r.message;
  }
  // The refused start must not leave the tunnel in some other stage.
  EXPECT_EQ(AppCall("corvanta/wireguard_tunnel", "stage").value, EncodableValue("disconnected"));
}

TEST_F(HostWindowTest, FontChangesReachTheEngine) {
  ASSERT_TRUE(CreateWindowObject());
  // No first frame is awaited: the view exists once Create has returned, and the message is
  // handled within the send.
  SendMessageW(hwnd(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(view_->font_reloads(), 1);
}

TEST_F(HostWindowTest, AnEngineThatCannotStartFailsCreation) {
  options_.fail_to_start = true;
  EXPECT_FALSE(CreateWindowObject());
  // The "succeeded" line must be absent, which ElementsAre checks by matching the whole list.
  EXPECT_THAT(log_.lines,
              ElementsAre("HostWindow::OnCreate started",
                          "HostWindow::OnCreate: engine view controller failed to initialize"));
  // Destroying a window whose creation failed must work and leave no handle behind.
  window_->Destroy();
  EXPECT_EQ(window_->GetHandle(), nullptr);
}

TEST_F(HostWindowTest, MessagesTheEngineHandlesStopThere) {
  ASSERT_TRUE(CreateWindowObject());
  ShowFirstFrame();
  // A plug-in's window hook that takes WM_CLOSE.
  view_->GetRegistrarForPlugin("window_manager")
      ->RegisterTopLevelWindowProcDelegate(
          [](void*, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
            // The odd value 42 shows that the hook's own result is returned; nullopt lets other
            // messages continue to the host.
            if (message == WM_CLOSE) return 42;
            return std::nullopt;
          });
  EXPECT_EQ(SendMessageW(hwnd(), WM_CLOSE, 0, 0), 42);
  // The host's own handling of WM_CLOSE would have hidden the window.
  EXPECT_TRUE(Visible());
}

}  // namespace
}  // namespace corvanta::host
