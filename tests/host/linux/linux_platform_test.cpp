/*
 * Checks the Linux log writer and the Linux device identity against real files. Each test points
 * the XDG variables into a temporary folder first, so everything it reads or writes stays apart
 * from the user's own state. The identity tests share a fixture that joins the platform to
 * DeviceIdentity, then remove or rewrite one stored copy at a time and load again to see which
 * source supplied the id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "channel_harness.h"
#include "corvanta/host/device_identity.h"
#include "linux_identity_platform.h"
#include "linux_native_log.h"
#include "linux_test_util.h"
#include "regex_matcher.h"

namespace corvanta::host {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

// Ends with the space after the bracket, so a message can be appended directly. FullyMatches
// compares the whole text, so no anchors are needed.
constexpr char kStamp[] = "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] ";

TEST(LinuxNativeLog, AppendsStampedLinesUnderTheStateFolder) {
  TempDir state;
  ScopedEnv env("XDG_STATE_HOME", state.path());
  LinuxNativeLog log;
  log.Write("ExitApplication requested");
  log.Write("Command exited: nmcli connection down uuid x, code=0");
  EXPECT_EQ(LinuxNativeLogPath(), state / "Corvanta/logs/corvanta-native.log");
  EXPECT_THAT(ReadFile(LinuxNativeLogPath()).value_or(""),
              testing::FullyMatches(std::string(kStamp) + "ExitApplication requested\n" + kStamp +
                                    "Command exited: nmcli connection down uuid x, code=0\n"));

  // A state folder that cannot be made: the line is dropped, and no failure.
  ScopedEnv unusable("XDG_STATE_HOME", "/dev/null/state");
  log.Write("dropped");
  // /dev/null is a device and not a folder, so nothing can be created below it and ReadFile
  // returns no value.
  EXPECT_FALSE(ReadFile(LinuxNativeLogPath()));
}

class LinuxIdentityTest : public ::testing::Test {
 protected:
  // Declared first because the members below build their paths from it. Destruction runs in
  // reverse, so the environment is restored before the folder goes.
  TempDir root_;
  ScopedEnv data_{"XDG_DATA_HOME", root_ / "data"};
  ScopedEnv config_{"XDG_CONFIG_HOME", root_ / "config"};
  // The fixture only names this file; a test that does not write it runs without a machine id.
  std::string machine_id_path_ = root_ / "machine-id";
  LinuxIdentityPlatform platform_{machine_id_path_};
  DeviceIdentity identity_{platform_, kLinuxIdentityLabels};
};

TEST_F(LinuxIdentityTest, DerivesFromTheMachineIdAndWritesBothCopies) {
  WriteFile(machine_id_path_, "0123456789abcdef0123456789abcdef\n");
  const std::string expected =
      "linux_machine_46295adb11b8a7e112f747bbc0d9b3c0eabf1b0303ec1989416e0c41c31cfaef";
  EXPECT_EQ(identity_.LoadStableDeviceId(), expected);
  EXPECT_EQ(ReadFile(root_ / "data/Corvanta/device_identity.txt"), expected);
  EXPECT_EQ(ReadFile(root_ / "config/Corvanta/stable_device_id"), expected);
}

TEST_F(LinuxIdentityTest, EachCopyRestoresTheOtherAndTheFileWins) {
  std::string id = identity_.LoadStableDeviceId();  // no machine id: random
  EXPECT_THAT(id, testing::FullyMatches("[0-9A-F]{32}"));

  // A random id would not come out the same twice, so equality after a removal shows that the id
  // came from the remaining copy.
  std::remove((root_ / "data/Corvanta/device_identity.txt").c_str());
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
  std::remove((root_ / "config/Corvanta/stable_device_id").c_str());
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
  EXPECT_EQ(ReadFile(root_ / "config/Corvanta/stable_device_id"), id);

  // The other copy still holds the old id here. The new text loses its byte-order mark, spaces and
  // newline, and is accepted although it is not 32 hex digits.
  WriteFile(root_ / "data/Corvanta/device_identity.txt", "\xEF\xBB\xBF  HAND-MADE \n");
  EXPECT_EQ(identity_.LoadStableDeviceId(), "HAND-MADE");
  EXPECT_EQ(ReadFile(root_ / "config/Corvanta/stable_device_id"), "HAND-MADE");
}

TEST_F(LinuxIdentityTest, SecondCopyLongerThan127CharactersCountsAsMissing) {
  WriteFile(root_ / "config/Corvanta/stable_device_id", std::string(128, 'x'));
  EXPECT_EQ(platform_.ReadRegistryCopy(), "");
  // This file is also 128 bytes long, but the newline is not counted towards the limit of 127.
  WriteFile(root_ / "config/Corvanta/stable_device_id", std::string(127, 'x') + "\n");
  EXPECT_EQ(platform_.ReadRegistryCopy(), std::string(127, 'x'));
}

TEST_F(LinuxIdentityTest, Sha256MatchesKnownVectors) {
  EXPECT_EQ(identity_.Sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(identity_.Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // One million bytes fill exactly 15625 blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(identity_.Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(LinuxIdentityTest, DeviceNameIsTheHostName) {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name);
  EXPECT_EQ(identity_.DeviceName(), name);
}

}  // namespace
}  // namespace corvanta::host
