/*
 * Checks the SHA-256 helper, then runs the device identity against the real stores: a file under a
 * temporary APPDATA and a value under HKEY_CURRENT_USER. The tests change one copy directly, load
 * the id again and read both copies raw to see which one wins and whether the other is repaired.
 * The registry key is not redirected, so it is cleared around each case, and cases under the same
 * user must not run at the same time.
 */
#include "win32_identity_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvanta/host/device_identity.h"
#include "regex_matcher.h"
#include "win_test_util.h"

namespace corvanta::host {
namespace {

using testing::ReadFileBytes;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(Sha256Hex, MatchesKnownVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave 8 in the 64-byte block, but padding needs at least 9 (one marker byte and
  // an 8-byte length), so a second block is forced.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks, so the padding fills a block of its own.
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The real copies: the file under a temporary APPDATA and the registry value
// of this (test) prefix's current user.
class Win32IdentityTest : public ::testing::Test {
 protected:
  // The result is ignored because the key may not exist yet.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvanta"); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvanta"); }

  std::wstring IdFile() { return appdata_ / L"Corvanta\\device_identity.txt"; }
  static std::wstring RegistryValue() {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Corvanta", L"StableDeviceId", RRF_RT_REG_SZ,
                     nullptr, buffer, &size) != ERROR_SUCCESS) {
      return L"<none>";
    }
    return buffer;
  }
  // The size is in bytes and includes the terminating zero: 127 characters give 128 * 2 = 256.
  static void SetRegistryValue(DWORD type, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Corvanta", L"StableDeviceId", type,
                    value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  TempDir appdata_;
  ScopedEnv appdata_env_{L"APPDATA", appdata_.path()};
  Win32IdentityPlatform platform_;
  // Holds on to platform_, so it is declared after it.
  DeviceIdentity identity_{platform_, kWindowsIdentityLabels};
};

TEST_F(Win32IdentityTest, FirstCallWritesTheFileWithAMarkAndTheRegistryValue) {
  std::string id = identity_.LoadStableDeviceId();
  // Wine's prefix has a MachineGuid, so the id is machine-derived.
  EXPECT_THAT(id, testing::FullyMatches("windows_machine_[0-9a-f]{64}"));
  EXPECT_EQ(ReadFileBytes(IdFile()), "\xEF\xBB\xBF" + id);
  // The id is plain ASCII, so widening it character by character is exact.
  EXPECT_EQ(RegistryValue(), std::wstring(id.begin(), id.end()));
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
}

TEST_F(Win32IdentityTest, EachCopyRestoresTheOther) {
  std::string id = identity_.LoadStableDeviceId();

  ASSERT_TRUE(DeleteFileW(IdFile().c_str()));
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
  // The raw read shows that loading also wrote the file again, mark included.
  EXPECT_EQ(ReadFileBytes(IdFile()), "\xEF\xBB\xBF" + id);

  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Corvanta", L"StableDeviceId");
  EXPECT_EQ(identity_.LoadStableDeviceId(), id);
  EXPECT_EQ(RegistryValue(), std::wstring(id.begin(), id.end()));
}

TEST_F(Win32IdentityTest, PaddedFileWinsOverADifferentRegistryValue) {
  ASSERT_TRUE(CreateDirectoryW((appdata_ / L"Corvanta").c_str(), nullptr));
  // The mark, the spaces around the id and the second line must all be dropped, leaving "FILE-ID".
  ASSERT_TRUE(WriteFileBytes(IdFile(), "\xEF\xBB\xBF  FILE-ID \r\nsecond\r\n"));
  SetRegistryValue(REG_SZ, L"REGISTRY-ID");
  EXPECT_EQ(identity_.LoadStableDeviceId(), "FILE-ID");
  // Loading also overwrites the registry copy that differed.
  EXPECT_EQ(RegistryValue(), L"FILE-ID");

  // A file without a byte-order mark reads the same.
  ASSERT_TRUE(WriteFileBytes(IdFile(), "PLAIN-ID"));
  EXPECT_EQ(identity_.LoadStableDeviceId(), "PLAIN-ID");
}

TEST_F(Win32IdentityTest, RegistryValuesOfAnotherTypeOrTooLongCountAsMissing) {
  SetRegistryValue(REG_EXPAND_SZ, L"EXPAND-ID");
  EXPECT_EQ(platform_.ReadRegistryCopy(), "");
  // 129 * 2 = 258 bytes is refused, while 127 characters, 256 bytes with the zero, still pass
  // below.
  SetRegistryValue(REG_SZ, std::wstring(128, L'x'));  // 258 bytes with the zero
  EXPECT_EQ(platform_.ReadRegistryCopy(), "");
  SetRegistryValue(REG_SZ, std::wstring(127, L'x'));
  EXPECT_EQ(platform_.ReadRegistryCopy(), std::string(127, 'x'));
}

TEST_F(Win32IdentityTest, WithoutABaseFolderTheRegistryAloneHoldsTheId) {
  ScopedEnv no_appdata(L"APPDATA", std::nullopt);
  ScopedEnv no_local(L"LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(IdentityFilePath(), L"");
  // Storing counts as a success although only one of the two copies can be written.
  EXPECT_TRUE(identity_.StoreStableDeviceId("REG-ONLY"));
  EXPECT_EQ(identity_.LoadStableDeviceId(), "REG-ONLY");
  EXPECT_FALSE(platform_.WriteRegistryCopy("\xFF"));  // invalid UTF-8 is refused
}

TEST_F(Win32IdentityTest, ComputerNameIsShortAndRandomValuesVary) {
  // 15 characters is the limit of a NetBIOS computer name.
  EXPECT_LE(platform_.ComputerName().size(), 15u);
  EXPECT_FALSE(platform_.ComputerName().empty());
  // The XOR is zero only when both draws are equal, a chance of one in 2^32 for uniform values.
  EXPECT_NE(platform_.SecureRandom32() ^ platform_.SecureRandom32(), 0u);
}

}  // namespace
}  // namespace corvanta::host
