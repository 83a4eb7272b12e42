#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/url_launcher.h"
#include "win32_task_runner.h"
#include "win_test_util.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableMap;
using engine::MethodResponse;
using host::testing::PumpUntil;
using host::testing::ReadFileBytes;
using ::testing::HasSubstr;

// Points the prefix's http and https handlers at the recorder and puts back
// what was there. Wine reads them from the machine's classes only (a
// per-user handler is not consulted), so those are the ones replaced; a test
// that dies half-way leaves the recorder there, never a browser.
class ScopedUrlHandlers {
 public:
  explicit ScopedUrlHandlers(const std::wstring& command) {
    for (const wchar_t* scheme : {L"http", L"https"}) {
      Handler h{std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command", {}};
      wchar_t old[1024];
      // RegGetValueW takes and returns this size in bytes, not characters.
      DWORD size = sizeof old;
      if (RegGetValueW(HKEY_LOCAL_MACHINE, h.key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, old,
                       &size) == ERROR_SUCCESS) {
        h.old = old;
      }
      // The old command must be read before this overwrites it, or the destructor would put the
      // recorder back.
      Set(h.key, command);
      handlers_.push_back(std::move(h));
    }
  }
  // A scheme that had a command gets it back. For one that had none, the default value is deleted
  // again, though the key created for it stays.
  ~ScopedUrlHandlers() {
    for (const Handler& h : handlers_) {
      if (h.old) {
        Set(h.key, *h.old);
      } else {
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, h.key.c_str(), nullptr);
      }
    }
  }
  // A copy would restore the handlers a second time, perhaps while the original still needs the
  // recorder in place.
  ScopedUrlHandlers(const ScopedUrlHandlers&) = delete;
  ScopedUrlHandlers& operator=(const ScopedUrlHandlers&) = delete;

 private:
  struct Handler {
    std::wstring key;
    std::optional<std::wstring> old;
  };
  static void Set(const std::wstring& key, const std::wstring& value) {
    // REG_SZ data is measured in bytes and should include the terminating null, hence the + 1. A
    // null value name means the key's default value, where the shell looks for the command.
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<Handler> handlers_;
};

class Win32UrlLauncherTest : public ::testing::Test {
 protected:
  // The initialisers follow the member order: the record path needs the folder, and the variable
  // needs the path. Teardown runs the other way, so the handlers are restored before the variable
  // and the folder go.
  Win32UrlLauncherTest()
      : record_(dir_ / L"record.txt"),
        env_(L"CORVANTA_URL_RECORD", record_),
        handlers_(L"\"" + host::testing::ProgramFolder() + L"\\url_recorder.exe\" \"%1\"") {
    RegisterUrlLauncherPlugin(&registrar_);
  }

  MethodResponse Launch(engine::EncodableValue args) {
    std::optional<MethodResponse> response;
    // The callback writes to a local through a reference, so the answer has to arrive while this
    // function is still pumping.
    channel_.InvokeMethod("launch", std::move(args), [&](MethodResponse r) { response = r; });
    EXPECT_TRUE(PumpUntil([&] { return response.has_value(); }));
    return response.value_or(MethodResponse::Error("test", "no answer"));
  }
  // Gives "" when the file cannot be read, as before the recorder has first run.
  std::string Recorded() { return ReadFileBytes(record_).value_or(""); }

  host::testing::TempDir dir_;
  std::wstring record_;
  host::testing::ScopedEnv env_;
  ScopedUrlHandlers handlers_;
  host::test_engine::Win32TaskRunner runner_;
  engine::MessengerPipe pipe_{&runner_};
  engine::PluginRegistrar registrar_{"url_launcher", &pipe_.platform(), &runner_};
  engine::MethodChannel channel_{&pipe_.application(), "corvanta/url_launcher"};
};

TEST_F(Win32UrlLauncherTest, WebAddressesReachTheDefaultHandler) {
  const char* urls[] = {"http://127.0.0.1:9/privacy", "HTTPS://localhost/bot?start=a%20b#x"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    MethodResponse r = Launch(EncodableMap{{"url", url}});
    ASSERT_EQ(r.kind, MethodResponse::Kind::kSuccess) << r.code << " " << r.message;
    EXPECT_EQ(r.value, engine::EncodableValue(true));
    // The recorder is a separate process and may write after the launch has already answered, so
    // the file is polled. The address must turn up unchanged, including the upper-case scheme and
    // the %20.
    EXPECT_TRUE(PumpUntil([&] { return Recorded().find(url) != std::string::npos; }, 10000))
        << Recorded();
  }
}

TEST_F(Win32UrlLauncherTest, OtherAddressesNeverReachTheShell) {
  // Refused by the channel: the shell is never asked, so nothing starts.
  const char* refused[] = {"file:///C:/Windows/win.ini",      "ms-settings:network",
                           "C:\\Windows\\notepad.exe",        "javascript:alert(1)",
                           "http://host/\" --new-window \"x", "mailto:a@b.c"};
  for (const char* url : refused) {
    EXPECT_EQ(Launch(EncodableMap{{"url", url}}).code, "unsupported_url") << url;
  }
  EXPECT_EQ(Launch(EncodableMap{{"link", "http://x/"}}).code, "bad_args");
  // The condition is never true, so this pumps for the full wait and gives a wrongly started
  // handler time to write before the record is checked.
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
}  // namespace corvanta::plugins
