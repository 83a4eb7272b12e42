/*
 * Writes through the native log and reads the raw bytes back. The log path depends on the
 * environment, so the fixture points APPDATA and LOCALAPPDATA at two fresh folders, which also
 * shows which of them a line went to. The cases cover the file format, the choice of folder and
 * recovery after deletion.
 */
#include "native_log_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "regex_matcher.h"
#include "win_test_util.h"

namespace corvanta::host {
namespace {

using testing::ReadFileBytes;
using testing::ScopedEnv;
using testing::TempDir;

// A regular expression for the time stamp; the brackets are literal and the space at the end is
// part of it.
constexpr char kStamp[] = "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] ";

class NativeLogTest : public ::testing::Test {
 protected:
  std::wstring LogFile(const TempDir& base) {
    return base / L"Corvanta\\logs\\corvanta-native.log";
  }

  // The folders come before the variables that use their paths, and are removed after those
  // variables are restored.
  TempDir appdata_, local_;
  ScopedEnv appdata_env_{L"APPDATA", appdata_.path()};
  ScopedEnv local_env_{L"LOCALAPPDATA", local_.path()};
};

TEST_F(NativeLogTest, NewFileStartsWithABomAndLinesEndWithCrLf) {
  Win32NativeLog log;
  log.Write("ExitApplication requested");
  // The free function takes wide text but must land in the same file, in the same format.
  WriteNativeLog(L"Command exited: sc stop OpenVPNService, code=259");
  // Text outside ASCII must reach the file byte for byte.
  log.Write("\xD0\x9F\xD1\x80\xD0\xB8");

  auto bytes = ReadFileBytes(LogFile(appdata_));
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(bytes->starts_with("\xEF\xBB\xBF")) << *bytes;
  std::string text = bytes->substr(3);
  EXPECT_THAT(
      text, testing::FullyMatches(std::string(kStamp) + "ExitApplication requested\r\n" + kStamp +
                                  "Command exited: sc stop OpenVPNService, code=259\r\n" + kStamp +
                                  "\xD0\x9F\xD1\x80\xD0\xB8\r\n"));
  // Lines written within a second share the stamp; they keep the call order.
  EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);  // one mark only, at the start
}

TEST_F(NativeLogTest, PathFallsBackToLocalAppDataOnlyForAnUnusableAppData) {
  EXPECT_EQ(NativeLogPath(), LogFile(appdata_));
  {
    ScopedEnv unset(L"APPDATA", std::nullopt);
    EXPECT_EQ(NativeLogPath(), LogFile(local_));
  }
  {
    // 3 + 257 = 260, which is MAX_PATH, a limit that counts the terminating zero.
    ScopedEnv too_long(L"APPDATA", L"C:\\" + std::wstring(257, L'a'));  // 260 characters
    EXPECT_EQ(NativeLogPath(), LogFile(local_));
  }
  {
    ScopedEnv unset(L"APPDATA", std::nullopt);
    ScopedEnv unset_local(L"LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(NativeLogPath(), L"");
    // With no path at all, a write must do nothing and not fail.
    Win32NativeLog().Write("dropped");
  }
  // No fall-back when APPDATA is usable but its folder cannot be made.
  ScopedEnv missing(L"APPDATA", appdata_ / L"no\\such\\folder");
  Win32NativeLog().Write("dropped");
  EXPECT_FALSE(ReadFileBytes(LogFile(local_)));
}

TEST_F(NativeLogTest, DeletedFoldersAreMadeAgainWithANewMark) {
  Win32NativeLog log;
  log.Write("first");
  ASSERT_TRUE(DeleteFileW(LogFile(appdata_).c_str()));
  // RemoveDirectoryW takes only an empty folder, so the file has to go first.
  ASSERT_TRUE(RemoveDirectoryW((appdata_ / L"Corvanta\\logs").c_str()));
  // The same object writes again, so it cannot rely on what it found at its first write.
  log.Write("second");
  auto bytes = ReadFileBytes(LogFile(appdata_));
  ASSERT_TRUE(bytes);
  EXPECT_THAT(*bytes, testing::FullyMatches(std::string("\xEF\xBB\xBF") + kStamp + "second\r\n"));
}

}  // namespace
}  // namespace corvanta::host
