// Runs the built Corvanta.exe (linked with the test engine) as a child
// process and watches it from outside, as a user's system would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <thread>

#include "win32_window.h"
#include "win_test_util.h"

namespace corvanta::host {
namespace {

using ::testing::HasSubstr;
using testing::ProgramFolder;
using testing::ReadFileBytes;
using testing::TempDir;

// Cuts each wide character down to a char, which is enough for the ASCII value names shown in
// failure messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Owns one running child and its process handle. A test finds the window, posts messages to it and
// waits for the exit code; a child still running when the object is destroyed is terminated.
class CorvantaProcess {
 public:
  CorvantaProcess(const std::wstring& arguments, std::map<std::wstring, std::wstring> env) {
    std::wstring exe = ProgramFolder() + L"\\Corvanta.exe";
    // The quotes keep a program folder with spaces in one piece, and the path takes the usual
    // place of the program name before the arguments.
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    std::wstring block = EnvironmentBlock(env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer. The
    // Unicode flag is required because the environment block holds wide characters.
    started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE,
                              CREATE_UNICODE_ENVIRONMENT, block.data(), ProgramFolder().c_str(),
                              &startup, &info) != FALSE;
    if (started_) {
      process_ = info.hProcess;
      pid_ = info.dwProcessId;
      // Only the process handle is kept. While it is open, the process id cannot be reused, so
      // Find cannot match a later process.
      CloseHandle(info.hThread);
    }
  }
  ~CorvantaProcess() {
    if (!process_) return;
    // A zero wait asks whether the child is still alive. Without this, a test that leaves early on
    // a failed ASSERT would leave the program running.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }

  bool started() const { return started_; }

  // The process's main window, waiting up to timeout_ms for it to exist.
  HWND Window(int timeout_ms = 10000) {
    // Counts only the sleeps, so the real wait can be somewhat longer than timeout_ms.
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
      if (HWND found = Find()) return found;
      Sleep(20);
    }
    return nullptr;
  }
  bool WaitVisible(HWND window, int timeout_ms = 10000) {
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
      if (IsWindowVisible(window)) return true;
      Sleep(20);
    }
    return false;
  }
  // The exit code, or nothing while it still runs after timeout_ms.
  std::optional<DWORD> WaitExit(int timeout_ms = 15000) {
    // Waiting first matters, because GetExitCodeProcess also succeeds for a running process and
    // then gives a placeholder code.
    if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }
  bool Running() { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

 private:
  // Looks through the top-level windows, hidden ones included, so the main window is found before
  // it is first shown. Returns null when there is no match.
  HWND Find() {
    struct Search {
      DWORD pid;
      HWND found;
    } search{pid_, nullptr};
    // The callback must be a plain function, so the lambda captures nothing and reaches the search
    // state through LPARAM. Returning FALSE ends the enumeration at the first match.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          // The process id rules out another running copy of the program, and the class name rules
          // out other windows of the same process.
          if (owner == s->pid && std::wstring(name) == Win32Window::ClassName()) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Builds the child's environment from this process's own, with overrides replacing variables of
  // the same name. An override with an empty value removes the variable: {L"X", L""} drops an
  // inherited X and adds nothing.
  static std::wstring EnvironmentBlock(const std::map<std::wstring, std::wstring>& overrides) {
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    // Entries are null-terminated strings laid end to end, and an empty one marks the end of the
    // list.
    for (wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
      std::wstring line(entry);
      // The search starts at index 1 because Windows keeps per-drive folders in entries such as
      // "=C:=C:\\work", whose name itself begins with an equals sign.
      std::wstring name = line.substr(0, line.find(L'=', 1));
      bool replaced = false;
      for (const auto& [key, value] : overrides)
        replaced |= _wcsicmp(key.c_str(), name.c_str()) == 0;
      if (!replaced) block += line + L'\0';
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [key, value] : overrides) {
      if (!value.empty()) block += key + L"=" + value + L'\0';
    }
    // The block ends with one more null after the last entry's own.
    block += L'\0';
    return block;
  }

  bool started_ = false;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

class CorvantaProcessTest : public ::testing::Test {
 protected:
  // Sets the two folder-bound variables last, so a test cannot redirect them by accident and the
  // child's identity, log and report all land in this test's folder.
  std::map<std::wstring, std::wstring> Env(std::map<std::wstring, std::wstring> extra = {}) {
    extra[L"APPDATA"] = appdata_.path();
    extra[L"CORVANTA_TEST_ENGINE_REPORT"] = appdata_ / L"report.txt";
    return extra;
  }
  // Gives "" while the file does not exist, so tests can poll it from the moment the child starts.
  std::string Report() { return ReadFileBytes(appdata_ / L"report.txt").value_or(""); }
  std::string NativeLog() {
    return ReadFileBytes(appdata_ / L"Corvanta\\logs\\corvanta-native.log").value_or("");
  }

  // Outlives a CorvantaProcess local to the test body, so the child is dealt with before its
  // folder is removed.
  TempDir appdata_;
};

TEST_F(CorvantaProcessTest, ShowsAfterTheFirstFrameHidesOnCloseAndExitsZeroFromTheTray) {
  CorvantaProcess corvanta(L"--one \"two words\"",
                           Env({{L"CORVANTA_TEST_ENGINE_FRAME_DELAY_MS", L"1500"}}));
  ASSERT_TRUE(corvanta.started());
  HWND window = corvanta.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));  // the frame takes 1.5 s
  ASSERT_TRUE(corvanta.WaitVisible(window));
  EXPECT_THAT(Report(), HasSubstr("arguments 2\narg --one\narg two words\n"));

  // Posted messages return at once, so the test does not block on the child's message loop.
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 100 && IsWindowVisible(window); ++i) Sleep(20);
  EXPECT_FALSE(IsWindowVisible(window));
  // Gives a wrongly triggered exit time to happen; checking at once could pass while the process
  // was still shutting down.
  Sleep(300);
  EXPECT_TRUE(corvanta.Running());
  EXPECT_TRUE(IsWindow(window));

  // Sends the exit command straight to the window, so no menu has to be opened.
  PostMessageW(window, WM_COMMAND, 2004, 0);
  EXPECT_EQ(corvanta.WaitExit(), 0u);
  std::string log = NativeLog();
  // The leading bracket is the end of the time stamp, so the message must start right after it.
  // The log is read after the exit, when nothing more is added.
  EXPECT_THAT(log, HasSubstr("] HostWindow::OnCreate succeeded\r\n"));
  EXPECT_THAT(log, HasSubstr("] ExitApplication requested\r\n"));
}

TEST_F(CorvantaProcessTest, ExitsWithOneWhenTheEngineCannotStart) {
  CorvantaProcess corvanta(L"", Env({{L"CORVANTA_TEST_ENGINE_FAIL", L"1"}}));
  ASSERT_TRUE(corvanta.started());
  EXPECT_EQ(corvanta.WaitExit(), 1u);
  EXPECT_THAT(NativeLog(), HasSubstr("engine view controller failed to initialize\r\n"));
}

TEST_F(CorvantaProcessTest, ScriptedAppReachesBothChannels) {
  // The calls build on each other: the snapshot reports connected because setVpnState came first,
  // and getDeviceIdentity returns the id set just before it.
  CorvantaProcess corvanta(L"",
                           Env({{L"CORVANTA_TEST_ENGINE_SCRIPT",
                                 L"call corvanta/menu_bar setVpnState on=true; "
                                 L"call corvanta/device getVpnStatusSnapshot; "
                                 L"call corvanta/device setDeviceIdentity stable_device_id=APP-ID; "
                                 L"call corvanta/device getDeviceIdentity"}}));
  ASSERT_TRUE(corvanta.started());
  HWND window = corvanta.Window();
  ASSERT_NE(window, nullptr);
  // Polls for up to about five seconds. If the script never finishes, the checks below fail and
  // show the report so far.
  for (int i = 0; i < 250 && Report().find("script done") == std::string::npos; ++i) Sleep(20);
  std::string report = Report();
  EXPECT_THAT(report, HasSubstr("getVpnStatusSnapshot -> success {\"any_vpn_active\": true, "
                                "\"our_status\": \"connected\", \"our_vpn_active\": true}"));
  EXPECT_THAT(report, HasSubstr("setDeviceIdentity -> success true"));
  EXPECT_THAT(report, HasSubstr("\"stable_device_id\": \"APP-ID\""));
  // The literal is split because the A of APP-ID is a hex digit and would otherwise be read as
  // part of the escape before it. The file has no newline at the end.
  EXPECT_EQ(ReadFileBytes(appdata_ / L"Corvanta\\device_identity.txt"),
            "\xEF\xBB\xBF"
            "APP-ID");

  // Imitates a left click on the tray icon, with the mouse message carried in lParam. The app
  // should then hear that the window became visible.
  PostMessageW(window, WM_APP + 1, 1, WM_LBUTTONUP);
  for (int i = 0; i < 100 && Report().find("windowBecameVisible") == std::string::npos; ++i) {
    Sleep(20);
  }
  EXPECT_THAT(Report(), HasSubstr("received corvanta/menu_bar windowBecameVisible"));
  PostMessageW(window, WM_COMMAND, 2004, 0);
  EXPECT_EQ(corvanta.WaitExit(), 0u);
}

// The prefix's screen DPI is a per-user setting read when a process starts.
class ScopedLogPixels {
 public:
  // Must be constructed before the child starts. It remembers the user's value and whether there
  // was one, so the destructor can either write it back or delete the entry.
  explicit ScopedLogPixels(DWORD dpi) {
    DWORD size = sizeof old_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old_,
                        &size) == ERROR_SUCCESS;
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
  }
  ~ScopedLogPixels() {
    if (had_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &old_, sizeof old_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
    }
  }

 private:
  static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
  DWORD old_ = 0;
  bool had_ = false;
};

// The system keeps a new window within the screen's size (plus its frame), so
// a scaled size larger than the screen is only checked to be cut there.
void ExpectScaledSize(LONG actual, LONG expected, DWORD screen) {
  // With a screen 1280 wide, an expected width of 1920 takes the other branch: the window must be
  // at least 1280 wide but less than 1920.
  if (static_cast<DWORD>(expected) <= screen) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_GE(actual, static_cast<LONG>(screen));
    EXPECT_LT(actual, expected);
  }
}

TEST_F(CorvantaProcessTest, CreationRectangleScalesWithTheMonitorDpi) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  struct Case {
    // Position and size are both scaled by dpi / 96 and fractions are dropped: at 120 DPI, 10
    // becomes 12.5 and then 12, while 1280 becomes 1600.
    DWORD dpi;
    RECT expected;
  } cases[] = {
      {96, {10, 10, 10 + 1280, 10 + 720}},
      {120, {12, 12, 12 + 1600, 12 + 900}},
      {144, {15, 15, 15 + 1920, 15 + 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    ScopedLogPixels dpi(c.dpi);
    // The first frame is held back for a minute, so the window is measured as created. No exit is
    // requested; the destructor ends the child on each pass.
    CorvantaProcess corvanta(L"", Env({{L"CORVANTA_TEST_ENGINE_FRAME_DELAY_MS", L"60000"}}));
    ASSERT_TRUE(corvanta.started());
    HWND window = corvanta.Window();
    ASSERT_NE(window, nullptr);
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, c.expected.left);
    EXPECT_EQ(frame.top, c.expected.top);
    ExpectScaledSize(frame.right - frame.left, c.expected.right - c.expected.left,
                     mode.dmPelsWidth);
    ExpectScaledSize(frame.bottom - frame.top, c.expected.bottom - c.expected.top,
                     mode.dmPelsHeight);
  }
}

TEST(CorvantaExecutable, CarriesIconVersionAndManifest) {
  std::wstring exe = ProgramFolder() + L"\\Corvanta.exe";
  // Loading as a data file gives access to the resources without running any of the program's
  // code.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);

  // Icon 101: one 256 x 256, 32-bit image stored as PNG.
  HRSRC group =
      FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  // The group begins with a 6-byte header whose count is at offset 4, followed by the entries. An
  // entry holds its bit depth at offset 6 and the id of the separate image resource at offset 12.
  auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_EQ(*reinterpret_cast<const WORD*>(dir + 4), 1);  // one image
  const BYTE* entry = dir + 6;
  // Each dimension is a single byte, which cannot hold 256, so the format uses 0 for it.
  EXPECT_EQ(entry[0], 0);  // width 256
  EXPECT_EQ(entry[1], 0);  // height 256
  EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32);
  WORD image_id = *reinterpret_cast<const WORD*>(entry + 12);
  HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(image_id), MAKEINTRESOURCEW(3));  // RT_ICON
  ASSERT_NE(image, nullptr);
  auto* png = static_cast<const char*>(LockResource(LoadResource(module, image)));
  EXPECT_EQ(std::string(png, 8), "\x89PNG\r\n\x1A\n");

  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  // Resource data carries no terminating null, so the length is passed explicitly. The text is
  // copied and stays usable after FreeLibrary.
  std::string xml(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                  SizeofResource(module, manifest));
  EXPECT_THAT(xml, HasSubstr("level=\"requireAdministrator\""));
  EXPECT_THAT(xml, HasSubstr(">PerMonitorV2<"));
  EXPECT_THAT(xml, HasSubstr("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));
  FreeLibrary(module);

  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, so these two values read as 1.7 and 1.67, together
  // 1.7.1.67.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(7, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(67, 1));
  // The first entry names std::pair, and the others take their type from it.
  for (auto [name, expected] : {std::pair{L"CompanyName", L"halvex"},
                                {L"FileDescription", L"Corvanta"},
                                {L"InternalName", L"Corvanta"},
                                {L"ProductName", L"Corvanta"},
                                {L"FileVersion", L"1.7.1+67"},
                                {L"ProductVersion", L"1.7.1+67"}}) {
    wchar_t* value = nullptr;
    // Strings are stored per language and code page, so the lookup succeeds only under this exact
    // pair.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        << Narrow(name);
    EXPECT_EQ(std::wstring(value), expected) << Narrow(name);
  }
}

// The program's own plug-ins, through the scripted app: the window plug-in
// works in logical pixels, so at 144 DPI its sizes and positions are half as
// large again on the screen. (At 96 DPI it runs in window_manager_windows_test.)
TEST_F(CorvantaProcessTest, WindowPluginScalesWithTheMonitorDpi) {
  // Declared before the process so that the child starts under this DPI, and restored only after
  // the child has been dealt with.
  ScopedLogPixels dpi(144);
  CorvantaProcess corvanta(L"", Env({{L"CORVANTA_TEST_ENGINE_SCRIPT",
                                      L"call corvanta/window_manager getDevicePixelRatio; "
                                      L"call corvanta/window_manager setSize width=200 height=300; "
                                      L"call corvanta/window_manager setPosition x=100 y=50; "
                                      L"call corvanta/window_manager getBounds; "
                                      L"call corvanta/wireguard_tunnel stage"}}));
  ASSERT_TRUE(corvanta.started());
  HWND window = corvanta.Window();
  ASSERT_NE(window, nullptr);
  for (int i = 0; i < 750 && Report().find("script done") == std::string::npos; ++i) Sleep(20);
  std::string report = Report();
  EXPECT_THAT(report, HasSubstr("getDevicePixelRatio -> success 1.5\n"));
  // The plug-in answers in the logical units it was given; the pixel values are checked below from
  // outside the process.
  EXPECT_THAT(report, HasSubstr("getBounds -> success {\"height\": 300, \"width\": 200, "
                                "\"x\": 100, \"y\": 50}"));
  EXPECT_THAT(report, HasSubstr("stage -> success \"disconnected\""));
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // A client rectangle starts at 0,0, so right and bottom are its size. With 144 / 96 = 1.5, 200 x
  // 300 becomes 300 x 450, and position 100,50 becomes 150,75.
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 450);
  EXPECT_EQ(origin.x, 150);
  EXPECT_EQ(origin.y, 75);
  PostMessageW(window, WM_COMMAND, 2004, 0);
  EXPECT_EQ(corvanta.WaitExit(), 0u);
}

}  // namespace
}  // namespace corvanta::host
