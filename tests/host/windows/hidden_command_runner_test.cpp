/*
 * Runs the hidden command runner against copies of a stub program placed in a temporary folder
 * that stands in for the system folder. A test installs the tools it wants under their real names,
 * runs commands and compares both the result and the log lines. The stub takes its exit code from
 * an environment variable that the child inherits, so a test sets it before the run.
 */
#include "hidden_command_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "channel_harness.h"
#include "win_test_util.h"

namespace corvanta::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProgramFolder;
using testing::RecordingLog;
using testing::ScopedEnv;
using testing::TempDir;

// A made-up system folder holding stub tools, so no test runs a real one.
class HiddenCommandRunnerTest : public ::testing::Test {
 protected:
  void Install(const wchar_t* name) {
    std::wstring stub = ProgramFolder() + L"\\host_stub_tool.exe";
    ASSERT_TRUE(CopyFileW(stub.c_str(), (system_ / name).c_str(), FALSE));
  }

  TempDir system_;
  RecordingLog log_;
};

TEST_F(HiddenCommandRunnerTest, MissingRasdialFailsAloneAndTheServiceStopsStillRun) {
  Install(L"sc.exe");
  Win32CommandRunner runner(log_, system_.path());
  CommandSequenceDisconnector disconnector(runner, WindowsDisconnectCommands());

  // The result is false, yet the log shows that the sequence went on to every later command. Error
  // 2 is Windows' code for a file that was not found.
  EXPECT_FALSE(disconnector.DisconnectOtherVpns());
  EXPECT_THAT(log_.lines,
              ElementsAre("CreateProcessW failed: rasdial /DISCONNECT, error=2",
                          "Command exited: sc stop OpenVPNService, code=1060",
                          "Command exited: sc stop OpenVPNServiceInteractive, code=1060",
                          "Command exited: sc stop OpenVPNServiceLegacy, code=1060"));
}

TEST_F(HiddenCommandRunnerTest, SuccessFollowsTheExitCode) {
  Install(L"rasdial.exe");
  Win32CommandRunner runner(log_, system_.path());
  {
    // Each block restores the variable at its end, so the second run starts from the original
    // environment.
    ScopedEnv code(L"STUB_EXIT_CODE", L"0");
    EXPECT_TRUE(runner.RunHiddenCommand("rasdial /DISCONNECT"));
  }
  {
    ScopedEnv code(L"STUB_EXIT_CODE", L"703");
    EXPECT_FALSE(runner.RunHiddenCommand("rasdial /DISCONNECT"));
  }
  EXPECT_THAT(log_.lines, ElementsAre("Command exited: rasdial /DISCONNECT, code=0",
                                      "Command exited: rasdial /DISCONNECT, code=703"));
}

TEST_F(HiddenCommandRunnerTest, ToolsAreNeverTakenFromTheProgramOrCurrentFolder) {
  // A planted tool beside the program and in the current folder; the
  // system folder has none.
  TempDir current;
  std::wstring stub = ProgramFolder() + L"\\host_stub_tool.exe";
  ASSERT_TRUE(CopyFileW(stub.c_str(), (current / L"rasdial.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(stub.c_str(), (ProgramFolder() + L"\\rasdial.exe").c_str(), FALSE));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(current.path().c_str());
  // If a planted copy were run, it would exit with 0 and make ok true, so the false result below
  // shows that neither was used.
  ScopedEnv code(L"STUB_EXIT_CODE", L"0");

  Win32CommandRunner runner(log_, system_.path());
  bool ok = runner.RunHiddenCommand("rasdial /DISCONNECT");

  // The current folder belongs to the whole process, and Windows will not remove a folder in use
  // as one. Both it and the planted tool are put right before the checks.
  SetCurrentDirectoryW(previous);
  DeleteFileW((ProgramFolder() + L"\\rasdial.exe").c_str());
  EXPECT_FALSE(ok);
  EXPECT_THAT(log_.lines, ElementsAre("CreateProcessW failed: rasdial /DISCONNECT, error=2"));
}

TEST_F(HiddenCommandRunnerTest, ARunPastTheTimeLimitCountsAsFailedAndIsLeftRunning) {
  Install(L"sc.exe");
  Win32CommandRunner runner(log_, system_.path(), /*timeout_ms=*/200);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(runner.RunHiddenCommand("sc sleep 1200"));
  // The bound lies between the 200 ms limit and the stub's 1200 ms, so it fails if the runner
  // waits for the stub to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // 259 is STILL_ACTIVE, which Windows reports as the exit code of a process that has not ended.
  EXPECT_THAT(log_.lines, ElementsAre("Command exited: sc sleep 1200, code=259"));
  // Together with the 200 ms already waited this exceeds the stub's 1200 ms; a program file cannot
  // be deleted while it runs.
  Sleep(1500);  // let the stub end so its folder can be removed
}

TEST(WindowsDisconnectCommands, AreTheFourToolsInOrder) {
  // The order matters to the sequence test above, which expects its log lines in the same order.
  EXPECT_THAT(WindowsDisconnectCommands(),
              ElementsAre("rasdial /DISCONNECT", "sc stop OpenVPNService",
                          "sc stop OpenVPNServiceInteractive", "sc stop OpenVPNServiceLegacy"));
  EXPECT_THAT(SystemFolder(), ::testing::EndsWith(L"\\system32"));
}

}  // namespace
}  // namespace corvanta::host
