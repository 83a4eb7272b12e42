/*
 * Checks how a command line turns into a child process, a success flag and a log line, and how the
 * VPN disconnector builds on that. Each test first writes shell scripts to serve as tools, then
 * runs them by bare name, and last compares two records: the calls the scripts wrote down and the
 * lines the runner logged. The scripts have to exist before the run, because a tool that is not
 * there is itself a tested outcome.
 */
#include "linux_command_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "channel_harness.h"
#include "linux_test_util.h"

namespace corvanta::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ReadFile;
using testing::RecordingLog;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

// The runner's tool folder holds only stub tools the test writes; each stub
// appends its arguments to calls.txt, so no real nmcli or systemctl ever
// runs. PATH names another folder, whose stubs must never run.
class LinuxCommandTest : public ::testing::Test {
 protected:
  void Stub(const std::string& name, const std::string& body, const TempDir& folder) {
    // The name is fixed when the script is written, while $* is filled in when it runs. The echo
    // comes before the body, so a call is recorded even if the body then fails or is killed.
    WriteFile(
        folder / name,
        "#!/bin/sh\necho \"" + name + " $*\" >> " + (folder / "calls.txt") + "\n" + body + "\n",
        /*executable=*/true);
  }
  void Stub(const std::string& name, const std::string& body) { Stub(name, body, bin_); }
  // No file means that no stub in this folder ran, which reads as an empty string.
  std::string Calls() { return ReadFile(bin_ / "calls.txt").value_or(""); }

  // The order of these members matters: path_ needs on_path_, and runner_ needs log_ and bin_, so
  // the later ones must be built after those they use.
  TempDir bin_;
  TempDir on_path_;
  ScopedEnv path_{"PATH", on_path_.path()};
  RecordingLog log_;
  LinuxCommandRunner runner_{log_, bin_.path()};
};

TEST_F(LinuxCommandTest, ToolsComeFromTheirFolderNeverFromPath) {
  // The fixture's runner is given another folder, so the built-in one is checked by its value
  // alone.
  EXPECT_STREQ(LinuxCommandRunner::kSystemToolFolder, "/usr/bin");
  // Same names on PATH, found first by a PATH lookup: never run.
  for (const char* name : {"nmcli", "systemctl", "onlyonpath"}) Stub(name, "exit 0", on_path_);
  Stub("nmcli", "exit 0");
  Stub("systemctl", "exit 0");
  EXPECT_TRUE(runner_.RunHiddenCommand("nmcli --version"));
  EXPECT_FALSE(runner_.RunHiddenCommand("onlyonpath"));
  EXPECT_FALSE(runner_.RunHiddenCommand(on_path_ / "onlyonpath"));
  // This path leads back to the very nmcli stub that ran above, yet it is refused: the file
  // exists, so the failure comes from the form of the name.
  EXPECT_FALSE(runner_.RunHiddenCommand(
      "../" + std::filesystem::path(bin_.path()).filename().string() + "/nmcli"));
  LinuxVpnDisconnector(runner_).DisconnectOtherVpns();
  // An absent file, not an empty one, shows that no stub on PATH was started, by the disconnector
  // either.
  EXPECT_EQ(ReadFile(on_path_ / "calls.txt"), std::nullopt);
  EXPECT_NE(Calls().find("systemctl --no-ask-password stop openvpn.service\n"), std::string::npos);
  EXPECT_EQ(log_.lines[1], "posix_spawn failed: onlyonpath, error=2");
}

TEST_F(LinuxCommandTest, ReportsExitCodesAndMissingTools) {
  // The stub exits with its first argument, so the command line picks the code.
  Stub("tool", "exit $1");
  EXPECT_TRUE(runner_.RunHiddenCommand("tool 0"));
  EXPECT_FALSE(runner_.RunHiddenCommand("tool 5"));
  EXPECT_FALSE(runner_.RunHiddenCommand("missing --flag"));
  // $$ is the shell's own process id. A death by signal is logged as 128 plus the signal number,
  // here 128 + 9 = 137.
  Stub("killer", "kill -9 $$");
  EXPECT_FALSE(runner_.RunHiddenCommand("killer"));
  EXPECT_THAT(log_.lines,
              ElementsAre("Command exited: tool 0, code=0", "Command exited: tool 5, code=5",
                          "posix_spawn failed: missing --flag, error=2",
                          "Command exited: killer, code=137"));
}

TEST_F(LinuxCommandTest, ToolsGetNoTerminalInputAndTheirOutputIsCapturedOrDropped) {
  Stub("talk", "read line; echo \"read=[$line]\"; echo noise >&2");
  std::string output;
  EXPECT_TRUE(runner_.RunCapturing("talk", output));
  // The empty brackets show that read met the end of input at once instead of waiting, and the
  // text sent to stderr is not in the captured output.
  EXPECT_EQ(output, "read=[]\n");
  EXPECT_TRUE(runner_.RunHiddenCommand("talk"));
}

TEST_F(LinuxCommandTest, ARunPastTheLimitFailsAtOnceAndIsLeftToEnd) {
  Stub("slow", "/bin/sleep 1");  // PATH holds only the stubs
  LinuxCommandRunner quick(log_, bin_.path(), /*timeout_ms=*/200);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(quick.RunHiddenCommand("slow"));
  // The stub needs a full second, so returning within 900 ms shows that the runner did not wait
  // for it to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_THAT(log_.lines, ElementsAre("Command timed out: slow, after 200 ms"));
}

TEST(ActiveVpnUuids, KeepsOnlyVpnLinesWithAUuid) {
  // A line counts only if its type is exactly "vpn" and its first field has the form of a UUID.
  // Without the second check "--help" would be handed to nmcli as an option. Upper-case digits are
  // kept as written, and the last line needs no line feed.
  EXPECT_THAT(
      ActiveVpnUuids("6a1d2b3c-0000-4000-8000-0123456789ab:vpn\n"
                     "11111111-2222-3333-4444-555555555555:802-3-ethernet\n"
                     "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee:wireguard\n"
                     "--help:vpn\n"
                     "bad line\n"
                     "ABCDEF01-2345-6789-abcd-ef0123456789:vpn"),
      ElementsAre("6a1d2b3c-0000-4000-8000-0123456789ab", "ABCDEF01-2345-6789-abcd-ef0123456789"));
}

TEST_F(LinuxCommandTest, DisconnectBringsVpnsDownThenStopsOpenVpnUnits) {
  // Only the listing call starts with --terse. A "connection down" call skips the if, which leaves
  // exit code 0, so taking the VPN down succeeds.
  Stub("nmcli",
       "if [ \"$1\" = --terse ]; then\n"
       "  echo 6a1d2b3c-0000-4000-8000-0123456789ab:vpn\n"
       "  echo 11111111-2222-3333-4444-555555555555:802-3-ethernet\n"
       "fi");
  Stub("systemctl", "exit 4");
  LinuxVpnDisconnector disconnector(runner_);
  // The result stays true although every systemctl call exits with 4: stopping the units is
  // attempted but does not decide the outcome.
  EXPECT_TRUE(disconnector.DisconnectOtherVpns());
  // The order is fixed: list, take down the VPN but not the ethernet connection, then stop the
  // units, with the star passed on unexpanded.
  EXPECT_EQ(Calls(),
            "nmcli --terse --fields UUID,TYPE connection show --active\n"
            "nmcli connection down uuid 6a1d2b3c-0000-4000-8000-0123456789ab\n"
            "systemctl --no-ask-password stop openvpn.service\n"
            "systemctl --no-ask-password stop openvpn@*.service\n"
            "systemctl --no-ask-password stop openvpn-client@*.service\n");
  EXPECT_EQ(log_.lines.back(),
            "Command exited: systemctl --no-ask-password stop openvpn-client@*.service, code=4");
}

TEST_F(LinuxCommandTest, DisconnectFailsWithoutNetworkManagerButStillStopsTheUnits) {
  Stub("systemctl", "exit 0");
  LinuxVpnDisconnector disconnector(runner_);
  // There is no nmcli stub, so the listing itself fails; the calls below show that this does not
  // end the work early.
  EXPECT_FALSE(disconnector.DisconnectOtherVpns());
  EXPECT_EQ(log_.lines.front(),
            "posix_spawn failed: nmcli --terse --fields UUID,TYPE connection show --active, "
            "error=2");
  EXPECT_EQ(Calls(),
            "systemctl --no-ask-password stop openvpn.service\n"
            "systemctl --no-ask-password stop openvpn@*.service\n"
            "systemctl --no-ask-password stop openvpn-client@*.service\n");

  // A VPN that refuses to go down fails it too.
  Stub("nmcli",
       "[ \"$1\" = --terse ] && echo 6a1d2b3c-0000-4000-8000-0123456789ab:vpn; "
       "[ \"$1\" = --terse ]");
  // The stub's last test sets its exit code: 0 for the --terse listing and 1 for "connection
  // down". So a VPN is found, but taking it down fails.
  EXPECT_FALSE(disconnector.DisconnectOtherVpns());
}

}  // namespace
}  // namespace corvanta::host
