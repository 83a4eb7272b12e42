/*
 * Checks how DeviceIdentity picks, repairs and derives the stable device id, with a fake platform
 * holding the file copy, the registry copy, the machine id and the random source. A load takes the
 * file's id if there is one, then the registry's, then an id hashed from the machine id, and at
 * last a random one; the id it settles on is written to a copy that lacks it. The fake records
 * writes and hash inputs, so the tests check which copies were touched as well as the id returned.
 */
#include "corvanta/host/device_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_identity_platform.h"
#include "regex_matcher.h"

namespace corvanta::host {
namespace {

using ::testing::ElementsAre;
using testing::FakeIdentityPlatform;
using ::testing::IsEmpty;

constexpr char kGuid[] = "6F1B2C3D-0000-4A4A-9B9B-ABCDEFABCDEF";

class DeviceIdentityTest : public ::testing::Test {
 protected:
  FakeIdentityPlatform platform_;
  DeviceIdentity identity_{platform_, kWindowsIdentityLabels};
};

// The repair table: which copy wins and which copy is rewritten.
TEST_F(DeviceIdentityTest, FileWinsAndEachCopyRepairsTheOther) {
  // nullopt is a file that is missing; an empty string is one that exists without content. The
  // write lists hold what each copy must receive, and an empty list means the copy must be left
  // alone.
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string registry;
    std::string expected;
    std::vector<std::string> file_writes, registry_writes;
  } cases[] = {
      {"both equal", "ID-1", "ID-1", "ID-1", {}, {}},
      {"registry empty", "ID-1", "", "ID-1", {}, {"ID-1"}},
      {"registry different", "ID-1", "ID-2", "ID-1", {}, {"ID-1"}},
      {"registry longer", "ID-1", "ID-10", "ID-1", {}, {"ID-1"}},
      {"file missing", std::nullopt, "ID-2", "ID-2", {"ID-2"}, {}},
      {"file empty", "", "ID-2", "ID-2", {"ID-2"}, {}},
      {"file blank", " \r\n", "ID-2", "ID-2", {"ID-2"}, {}},
      {"file padded", "  ID-1 \r\n", "ID-1", "ID-1", {}, {}},
      {"registry padded", "ID-1", " ID-1\t", "ID-1", {}, {}},
      {"file padded, registry stale", "\tID-1 \r\nsecond line", "", "ID-1", {}, {"ID-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new platform for each row keeps one row's writes out of the next.
    FakeIdentityPlatform platform;
    platform.file = c.file;
    platform.registry = c.registry;
    platform.machine_id = kGuid;
    DeviceIdentity identity(platform, kWindowsIdentityLabels);
    EXPECT_EQ(identity.LoadStableDeviceId(), c.expected);
    EXPECT_EQ(platform.file_writes, c.file_writes);
    EXPECT_EQ(platform.registry_writes, c.registry_writes);
  }
}

TEST_F(DeviceIdentityTest, FirstRunDerivesFromTheMachineIdAndStoresBothCopies) {
  platform_.machine_id = std::string("  ") + kGuid + "\r\n";
  std::string id = identity_.LoadStableDeviceId();

  EXPECT_THAT(id, testing::FullyMatches("windows_machine_[0-9a-f]{64}"));
  // The machine id is trimmed but keeps its case.
  EXPECT_THAT(platform_.hash_inputs, ElementsAre(std::string("corvanta:windows_machine:") + kGuid));
  EXPECT_EQ(platform_.file, id);
  EXPECT_EQ(platform_.registry, id);
  EXPECT_EQ(identity_.DeriveMachineDeviceId(), id);

  // The first load wrote both copies; clearing the record lets the checks below show that the
  // second load writes nothing.
  platform_.ForgetWrites();
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
  EXPECT_THAT(platform_.file_writes, IsEmpty());
  EXPECT_THAT(platform_.registry_writes, IsEmpty());
}

TEST_F(DeviceIdentityTest, DerivedIdUsesThePlatformsOwnLabels) {
  platform_.machine_id = "0123456789abcdef0123456789abcdef";
  DeviceIdentity linux_identity(platform_, kLinuxIdentityLabels);
  EXPECT_THAT(linux_identity.DeriveMachineDeviceId(),
              testing::FullyMatches("linux_machine_[0-9a-f]{64}"));
  EXPECT_THAT(platform_.hash_inputs,
              ElementsAre("corvanta:linux_machine:0123456789abcdef0123456789abcdef"));
}

TEST_F(DeviceIdentityTest, UnreadableMachineIdGivesAStoredRandomId) {
  // Each 32-bit value becomes eight upper-case hex digits with leading zeros kept: 0x1 gives
  // 00000001 and 0x0 gives 00000000.
  platform_.random_values = {0x1, 0xABCDEF01, 0x0, 0xFFFFFFFF};
  std::string id = identity_.LoadStableDeviceId();
  EXPECT_EQ(id, "00000001ABCDEF0100000000FFFFFFFF");
  EXPECT_EQ(platform_.file, id);
  EXPECT_EQ(platform_.registry, id);
  EXPECT_EQ(identity_.DeriveMachineDeviceId(), "");
  // The next call finds the file and draws nothing new.
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
}

TEST_F(DeviceIdentityTest, HashFailureFallsBackToRandom) {
  platform_.machine_id = kGuid;
  platform_.hash_fails = true;
  EXPECT_EQ(identity_.DeriveMachineDeviceId(), "");
  EXPECT_THAT(identity_.LoadStableDeviceId(), testing::FullyMatches("[0-9A-F]{32}"));
}

TEST_F(DeviceIdentityTest, NoWritableCopyStillYieldsAnIdEveryTime) {
  platform_.file_writable = platform_.registry_writable = false;
  platform_.machine_id = kGuid;
  std::string first = identity_.LoadStableDeviceId();
  EXPECT_EQ(identity_.LoadStableDeviceId(), first);  // derived: stable by construction

  platform_.machine_id.clear();
  // An id takes four values, so one load is built from 1 to 4 and the other from 5 to 8; with no
  // machine id and nothing stored, nothing makes them agree.
  platform_.random_values = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_NE(identity_.LoadStableDeviceId(), identity_.LoadStableDeviceId());
}

TEST_F(DeviceIdentityTest, OnlyTheFirst127CharactersOfTheFirstLineCount) {
  std::string long_id(140, 'a');
  platform_.file = long_id + "\r\nignored";
  // 140 characters are cut to 127, and the cut id is also what the registry copy receives.
  EXPECT_EQ(identity_.LoadStableDeviceId(), std::string(127, 'a'));
  EXPECT_EQ(platform_.registry, std::string(127, 'a'));

  // Padding counts against the limit before it is trimmed.
  platform_.file = std::string(10, ' ') + long_id;
  // The first 127 characters hold 10 spaces and 117 letters, and trimming leaves the letters.
  EXPECT_EQ(identity_.LoadStableDeviceId(), std::string(117, 'a'));
}

TEST_F(DeviceIdentityTest, StoreTrimsAndReportsWhetherAnyCopyWasWritten) {
  // writes is the number of attempts on each copy, so a copy that refuses still counts 1. A value
  // that is blank after trimming is turned down before any attempt, hence 0.
  struct Case {
    const char* value;
    bool file_ok, registry_ok, expected;
    size_t writes;
  } cases[] = {
      {" ID-9\r\n", true, true, true, 1}, {"ID-9", false, true, true, 1},
      {"ID-9", true, false, true, 1},     {"ID-9", false, false, false, 1},
      {" \t\r\n", true, true, false, 0},  {"", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    FakeIdentityPlatform platform;
    platform.file_writable = c.file_ok;
    platform.registry_writable = c.registry_ok;
    DeviceIdentity identity(platform, kWindowsIdentityLabels);
    EXPECT_EQ(identity.StoreStableDeviceId(c.value), c.expected);
    // Both writes are attempted even when the first fails.
    EXPECT_EQ(platform.file_writes.size(), c.writes);
    EXPECT_EQ(platform.registry_writes.size(), c.writes);
    if (c.writes) {
      EXPECT_EQ(platform.file_writes[0], "ID-9");
    }
  }
}

// Byte 16 is 0x10 and prints as 10, where low nibble first would print 01. A failed hash gives an
// empty string.
TEST_F(DeviceIdentityTest, Sha256HexIsLowerCaseHighNibbleFirst) {
  // The fake digest of a 16-byte input is 16, 17, ..., 47.
  EXPECT_EQ(identity_.Sha256Hex("0123456789abcdef"),
            "101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f");
  platform_.hash_fails = true;
  EXPECT_EQ(identity_.Sha256Hex("x"), "");
}

}  // namespace
}  // namespace corvanta::host
