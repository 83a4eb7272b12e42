/*
 * Checks how loadDeviceMetadataPayload settles on one device id from three sources: the host's
 * answer over the device channel, a backup in the preferences and an install id made from random
 * bytes. A backup wins over a different host id, and the install id is used when neither of the
 * others is there. The fixture supplies a preferences file in a temporary folder, fixed system
 * facts and both ends of a messenger pipe. Its load() drains the loop at once, so a test installs
 * its host handler and stored values first.
 */
#include "app/core/device/device_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "app/core/platform/device_client.h"
#include "app/core/storage/preferences_store.h"
#include "channel_harness.h"
#include "corvanta/channels/device.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/host/device_channel.h"
#include "fake_identity_platform.h"
#include "tests/app/core/async/async_fixture.h"
#include "tests/app/core/test_process.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using engine::EncodableValue;
using Json = nlohmann::ordered_json;

const std::string kPlatform(kDevicePlatform);
// Bytes 0x00, 0x1F, 0xA0, ... : a leading zero and both letter cases of the
// nibbles show in the hex form.
constexpr std::array<uint8_t, 16> kRandom = {0x00, 0x1F, 0xA0, 0x0B, 0xFF, 0x10, 0x09, 0xC3,
                                             0x7E, 0x01, 0x80, 0xDE, 0xAD, 0xBE, 0xEF, 0x42};
// Two upper-case digits for each byte of kRandom, in order: 00, 1F, A0, 0B and so on, 32 in all.
const std::string kFreshInstallId = "001FA00BFF1009C37E0180DEADBEEF42";

// The members are public and the fixture shares this object with the loader, so a test can change
// a fact between two loads.
class FakeFacts final : public DeviceFacts {
 public:
  std::string os = "Debian GNU/Linux 12 (bookworm)";
  std::string loc = "ru-RU";
  // The blanks and the line break are there to be trimmed: the payload is expected to say
  // "desk-01".
  std::string host = "  desk-01\n";
  std::optional<std::string> version = "1.7.1+67";  // nothing: reading it throws
  std::string osVersion() const override { return os; }
  std::string locale() const override { return loc; }
  std::string hostName() const override { return host; }
  std::string applicationVersionText() const override {
    if (!version) throw std::runtime_error("no version resource");
    return *version;
  }
  std::array<uint8_t, 16> secureRandomBytes() const override { return kRandom; }
};

// The app's end of the device channel over a messenger pipe; the host's end
// is whatever handler a test installs.
class DeviceMetadataTest : public async::AsyncTest {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and the counter keeps apart the tests
    // within one process.
    dir_ =
        fs::temp_directory_path() / ("corvanta-devmeta-" + std::to_string(testing::currentPid()) +
                                     "-" + std::to_string(counter_++));
    fs::create_directories(dir_);
    preferences_ = loadPreferences(dir_ / "preferences.json");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::shared_ptr<PreferencesStore> loadPreferences(const fs::path& file) {
    auto f = PreferencesStore::load(file);
    Drain();
    return f.get();
  }
  void store(const std::string& key, const std::string& value) {
    auto f = preferences_->setString(key, value);
    Drain();
    // get() throws if the write failed, so a test does not go on with a value that was never
    // stored.
    f.get();
  }
  // Gives the future and not the payload, so that tests can also look at a failed load. An empty
  // pointer means the fixture's own store.
  async::Future<DeviceMetadataPayload> load(std::shared_ptr<PreferencesStore> preferences = {}) {
    auto f = loadDeviceMetadataPayload(device_, preferences ? preferences : preferences_, facts_);
    Drain();
    EXPECT_TRUE(f.ready());
    return f;
  }

  fs::path dir_;
  static inline int counter_ = 0;
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<FakeFacts> facts_ = std::make_shared<FakeFacts>();
  // Built on the base class's loop and declared before the host channel and the client, which both
  // hold pointers into it.
  engine::MessengerPipe pipe_{&loop_};
  engine::MethodChannel host_{&pipe_.platform(), std::string(channels::device::kChannel)};
  std::shared_ptr<DeviceClient> device_ = std::make_shared<DeviceClient>(&pipe_.application());
};

// How the host answers "getDeviceIdentity".
enum class Host { kRecord, kError, kNotImplemented };

// One row of the table: what is stored beforehand, how the host answers, and what must come out.
// The rows are filled by position, so a new member has to go into every row at the same place.
struct ResolutionCase {
  const char* name;
  std::optional<std::string> installId;  // stored before the load
  std::optional<std::string> backup;     // stored before the load
  Host host;
  EncodableValue record;  // the answer with kRecord
  std::string id, source, fingerprint, integrity;
  std::optional<std::string> deviceName;
  // Empty when the host's own id was chosen, as the host has nothing to learn then.
  std::vector<std::string> told;  // ids sent with "setDeviceIdentity"
  // True when the backup must hold the resolved id afterwards; false when the stored text must
  // stay exactly as it was.
  bool backupWritten;
};

TEST_F(DeviceMetadataTest, ResolvesTheStableIdAndWritesItBackInOrder) {
  // A complete answer, shared by the rows where the host knows everything about the device.
  const EncodableMap full{{"stable_device_id", "HOST-1"},
                          {"device_fingerprint", "FP-1"},
                          {"source", "windows_appdata"},
                          {"integrity_status", "ok"},
                          {"device_name", "DESKTOP-01"}};
  // Where the host gives no value, the fingerprint falls back to the resolved id, the integrity to
  // "unknown" and the device name to the system's host name. In the row where the backup wins, B-1
  // replaces HOST-1 as the id, yet FP-1, "ok" and DESKTOP-01 are still taken from the host. In the
  // row with the number 42, its text form equals the backup "42", so nothing is written or told.
  const ResolutionCase cases[] = {
      {"first run, host holds an id with its source: install id made anyway",
       std::nullopt,
       std::nullopt,
       Host::kRecord,
       full,
       "HOST-1",
       "windows_appdata",
       "FP-1",
       "ok",
       "DESKTOP-01",
       {},
       true},
      {"host id without a source is native; no fingerprint means the id",
       std::nullopt,
       std::nullopt,
       Host::kRecord,
       EncodableMap{{"stable_device_id", "HOST-1"}},
       "HOST-1",
       "native",
       "HOST-1",
       "unknown",
       "desk-01",
       {},
       true},
      {"backup equal to the host id: nothing written",
       "I-1",
       "HOST-1",
       Host::kRecord,
       full,
       "HOST-1",
       "windows_appdata",
       "FP-1",
       "ok",
       "DESKTOP-01",
       {},
       false},
      {"backup differs from the host id: the backup wins and the host is told",
       "I-1",
       "B-1",
       Host::kRecord,
       full,
       "B-1",
       std::string(kStableIdSourcePreferencesBackup),
       "FP-1",
       "ok",
       "DESKTOP-01",
       {"B-1"},
       false},
      {"no handler, a backup: the backup, the host is told anyway",
       "I-1",
       "B-1",
       Host::kNotImplemented,
       {},
       "B-1",
       "preferences_backup",
       "B-1",
       "unknown",
       "desk-01",
       {"B-1"},
       false},
      {"host call fails, no backup: the install id",
       std::nullopt,
       std::nullopt,
       Host::kError,
       {},
       kFreshInstallId,
       "install_id",
       kFreshInstallId,
       "unknown",
       "desk-01",
       {kFreshInstallId},
       true},
      {"host answers nothing: the stored install id, trimmed",
       "  I-7 \t",
       std::nullopt,
       Host::kRecord,
       EncodableValue(),
       "I-7",
       "install_id",
       "I-7",
       "unknown",
       "desk-01",
       {"I-7"},
       true},
      {"host answers an empty map",
       "I-1",
       std::nullopt,
       Host::kRecord,
       EncodableMap{},
       "I-1",
       "install_id",
       "I-1",
       "unknown",
       "desk-01",
       {"I-1"},
       true},
      {"host answers something that is not a map",
       "I-1",
       std::nullopt,
       Host::kRecord,
       EncodableValue("HOST-1"),
       "I-1",
       "install_id",
       "I-1",
       "unknown",
       "desk-01",
       {"I-1"},
       true},
      {"blanks around host values are trimmed; a blank backup is missing",
       "I-1",
       " \n ",
       Host::kRecord,
       EncodableMap{{"stable_device_id", "  HOST-2\r\n"},
                    {"device_fingerprint", " FP-2 "},
                    {"source", "\tlinux_xdg "},
                    {"device_name", " pc "}},
       "HOST-2",
       "linux_xdg",
       "FP-2",
       "unknown",
       "pc",
       {},
       true},
      {"host values of white space only count as missing",
       "I-1",
       std::nullopt,
       Host::kRecord,
       EncodableMap{{"stable_device_id", "   "},
                    {"device_fingerprint", "\t"},
                    {"source", " "},
                    {"integrity_status", " "},
                    {"device_name", "  "}},
       "I-1",
       "install_id",
       "I-1",
       "unknown",
       "desk-01",
       {"I-1"},
       true},
      {"host values are taken in their text form",
       "I-1",
       "42",
       Host::kRecord,
       EncodableMap{{"stable_device_id", int32_t{42}}, {"integrity_status", true}},
       "42",
       "native",
       "42",
       "true",
       "desk-01",
       {},
       false},
      {"non-text host values: null and lists are missing",
       "I-1",
       std::nullopt,
       Host::kRecord,
       EncodableMap{{"stable_device_id", EncodableValue()},
                    {"device_fingerprint", engine::EncodableList{}},
                    {"integrity_status", EncodableValue()}},
       "I-1",
       "install_id",
       "I-1",
       "unknown",
       "desk-01",
       {"I-1"},
       true},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each row, so that ids stored by one row cannot decide the next.
    preferences_ = loadPreferences(dir_ / ("row-" + std::to_string(row++) + ".json"));
    // An absent value leaves the key unset, which is a different case from the blank text that one
    // row stores.
    if (c.installId) store(std::string(kDeviceInstallIdKey), *c.installId);
    if (c.backup) store(std::string(kStableDeviceIdBackupKey), *c.backup);
    int identityCalls = 0;
    std::vector<std::string> told;
    std::vector<std::optional<std::string>> backupWhenTold;
    host_.SetMethodCallHandler(
        [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          if (call.method == "getDeviceIdentity") {
            ++identityCalls;
            // Returning here ends the call, so the result is answered once and the code below is
            // not reached.
            if (c.host == Host::kRecord) return result->Success(c.record);
            if (c.host == Host::kError) return result->Error("boom", "host failed");
            return result->NotImplemented();
          }
          if (call.method == "setDeviceIdentity") {
            // The whole argument is kept as text, so a wrong key or an extra member would show up
            // as well as a wrong id.
            told.push_back(engine::ToDebugString(call.arguments));
            // Reads the backup at the moment the host is told, which is how the order of the two
            // steps is checked further down.
            backupWhenTold.push_back(preferences_->getString(kStableDeviceIdBackupKey));
            // Refused or unanswered: the app ignores either.
            if (c.host != Host::kNotImplemented) return result->Error("device_identity_bad_args");
          }
          result->NotImplemented();
        });
    // Taken after the row's values are stored and before the load, with any blanks still in it.
    std::optional<std::string> backupBefore = preferences_->getString(kStableDeviceIdBackupKey);

    auto f = load();
    // Stops the test on a failed load, because get() would throw.
    ASSERT_FALSE(f.failed());
    const DeviceMetadataPayload& p = f.get();
    EXPECT_EQ(p.stableDeviceId(), c.id);
    EXPECT_EQ(p.stableIdSource(), c.source);
    EXPECT_EQ(p.deviceFingerprint(), c.fingerprint);
    EXPECT_EQ(p.deviceIntegrityStatus(), c.integrity);
    EXPECT_EQ(p.deviceName(), c.deviceName);
    EXPECT_EQ(p.platform(), kPlatform);
    // The key is built from the fingerprint, not the id: when the backup B-1 wins over the host,
    // it still ends in FP-1.
    EXPECT_EQ(p.sessionBindingKey(), kPlatform + ":" + c.fingerprint);
    // A host that fails or has no handler is asked just once as well; there is no second try.
    EXPECT_EQ(identityCalls, 1);

    // The install id is made and stored even when the host supplies the id. One that is already
    // there keeps its stored form: "  I-7 \t" is used as I-7 but not rewritten.
    EXPECT_EQ(preferences_->getString(kDeviceInstallIdKey),
              c.installId ? *c.installId : kFreshInstallId);
    // A blank backup counts as missing and is replaced, so " \n " becomes HOST-2 in that row.
    EXPECT_EQ(preferences_->getString(kStableDeviceIdBackupKey),
              c.backupWritten ? c.id : backupBefore);
    std::vector<std::string> expectTold;
    for (const auto& id : c.told) {
      // The host is sent a map with this single member, written out the same way as the recorded
      // calls.
      expectTold.push_back(engine::ToDebugString(EncodableMap{{"stable_device_id", id}}));
    }
    EXPECT_EQ(told, expectTold);
    // The backup is written before the host is told.
    for (const auto& b : backupWhenTold) EXPECT_EQ(b, c.id);
  }
}

TEST_F(DeviceMetadataTest, JsonMembersKeepTheirOrderAndLeaveOutEmptyOptionalOnes) {
  DeviceMetadataPayload::Fields f{.deviceFingerprint = "FP",
                                  .stableDeviceId = "ID",
                                  .stableIdSource = "native",
                                  .deviceIntegrityStatus = "unknown",
                                  .platform = "linux",
                                  .osVersion = "Debian 12",
                                  .appVersion = "1.7.1+67",
                                  .locale = "ru-RU",
                                  .deviceName = "desk"};
  // Compared as text, because the order of the members is part of what is checked.
  EXPECT_EQ(DeviceMetadataPayload(f).toJson().dump(),
            R"({"device_fingerprint":"FP","stable_device_id":"ID","stable_id_source":"native",)"
            R"("device_integrity_status":"unknown","platform":"linux","os_version":"Debian 12",)"
            R"("app_version":"1.7.1+67","locale":"ru-RU","device_name":"desk"})");
  const std::string bare =
      R"({"device_fingerprint":"FP","stable_device_id":"ID","stable_id_source":"native",)"
      R"("device_integrity_status":"unknown","platform":"linux","os_version":"Debian 12",)"
      R"("locale":"ru-RU"})";
  // An absent value and an empty string must give the same text, with both members left out rather
  // than written as null or "".
  for (auto empty : {std::optional<std::string>(), std::optional<std::string>("")}) {
    f.appVersion = f.deviceName = empty;
    EXPECT_EQ(DeviceMetadataPayload(f).toJson().dump(), bare);
  }
  EXPECT_EQ(DeviceMetadataPayload(f).sessionBindingKey(), "linux:FP");
}

TEST_F(DeviceMetadataTest, SystemFactsFillTheDescriptiveMembers) {
  // With no host answer and no backup, the new install id serves as both id and fingerprint.
  host_.SetMethodCallHandler([](const engine::MethodCall&,
                                std::unique_ptr<engine::MethodResult> r) { r->NotImplemented(); });
  auto first = load();
  Json expected = {{"device_fingerprint", kFreshInstallId},
                   {"stable_device_id", kFreshInstallId},
                   {"stable_id_source", "install_id"},
                   {"device_integrity_status", "unknown"},
                   {"platform", kPlatform},
                   {"os_version", "Debian GNU/Linux 12 (bookworm)"},
                   {"app_version", "1.7.1+67"},
                   {"locale", "ru-RU"},
                   {"device_name", "desk-01"}};
  EXPECT_EQ(first.get().toJson(), expected);
  // A version that cannot be read and a blank host name leave their members out.
  facts_->version.reset();
  facts_->host = " \t";
  Json second = load().get().toJson();
  EXPECT_FALSE(second.contains("app_version"));
  EXPECT_FALSE(second.contains("device_name"));
  EXPECT_EQ(second["stable_device_id"], kFreshInstallId) << "the install id is made only once";
}

TEST_F(DeviceMetadataTest, VersionTextSplitsIntoVersionAndBuild) {
  // The text is cut at the plus signs and the parts are trimmed. The first part is the version and
  // the second the build; anything after a further plus is dropped, so "1.7.1+67+sha.1" gives
  // "1.7.1+67". An empty build takes its plus sign with it, and an empty version gives nothing,
  // even when a build follows.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"1.7.1+67", "1.7.1+67"}, {" 1.7.1 + 67 ", "1.7.1+67"}, {"1.7.1", "1.7.1"},
      {"1.7.1+", "1.7.1"},      {"1.7.1+ ", "1.7.1"},         {"1.7.1+67+sha.1", "1.7.1+67"},
      {"+67", std::nullopt},    {" +67", std::nullopt},       {"", std::nullopt},
      {"++", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(applicationVersionFromText(text), expected) << '"' << text << '"';
  }
}

TEST_F(DeviceMetadataTest, InstallIdIsUpperCaseHexWithLeadingZeros) {
  EXPECT_EQ(installIdFromBytes(kRandom), kFreshInstallId);
  // The braces make an array of 16 zero bytes, and each must still give two digits.
  EXPECT_EQ(installIdFromBytes({}), std::string(32, '0'));
}

TEST_F(DeviceMetadataTest, APreferencesStoreThatCannotWriteFailsTheLoad) {
  // The host answers with a usable id, so choosing one succeeds and only the writes can make the
  // load fail.
  host_.SetMethodCallHandler(
      [](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) {
        r->Success(EncodableMap{{"stable_device_id", "HOST-1"}});
      });
  // A folder in the file's place: the store starts empty and refuses every change.
  fs::create_directories(dir_ / "blocked.json");
  auto blocked = loadPreferences(dir_ / "blocked.json");
  // The store is empty, so the new install id is the first thing to be written and the first to be
  // refused.
  EXPECT_TRUE(load(blocked).failed()) << "install id write";

  // With the install id already there, the backup write is the one that fails.
  fs::remove_all(dir_ / "blocked.json");
  // The path is free again, so this store can write, and setting the install id creates the file.
  auto prefs = loadPreferences(dir_ / "blocked.json");
  auto put = prefs->setString(std::string(kDeviceInstallIdKey), "I-1");
  Drain();
  put.get();
  // Moving the file away frees its name for a folder. The store keeps the install id it has in
  // memory, so the load gets past that step and reaches the backup.
  fs::rename(dir_ / "blocked.json", dir_ / "moved.json");
  fs::create_directories(dir_ / "blocked.json" / "x");  // rename over a non-empty folder fails
  EXPECT_TRUE(load(prefs).failed()) << "backup write";
}

// The real host handler on the other end of the pipe, over in-memory copies.
class NoOtherVpns final : public host::OtherVpnDisconnector {
 public:
  bool DisconnectOtherVpns() override { return true; }
};

TEST_F(DeviceMetadataTest, AgreesWithTheHostsOwnDeviceChannel) {
  // The identity refers to this platform, and the handler to the identity, the disconnector and
  // the log, so they are declared in that order and go in reverse.
  host::testing::FakeIdentityPlatform platform;
  platform.machine_id = "GUID-1";
  host::DeviceIdentity identity(platform, host::kLinuxIdentityLabels);
  NoOtherVpns disconnector;
  host::testing::RecordingLog log;
  host::DeviceChannelHandler handler(identity, disconnector, log, [] { return false; });
  host_.SetMethodCallHandler(
      [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        // The handler takes over the result object and has to answer it.
        handler.HandleMethodCall(call, std::move(result));
      });

  // First run: the host's own id, with its source and the machine fingerprint.
  DeviceMetadataPayload first = load().get();
  // Asked directly, past the channel, to show that the app was given the same id the host itself
  // uses.
  std::string hostId = identity.LoadStableDeviceId();
  EXPECT_EQ(first.stableDeviceId(), hostId);
  EXPECT_EQ(first.stableIdSource(), "linux_xdg");
  EXPECT_EQ(first.deviceFingerprint(), identity.DeriveMachineDeviceId());
  EXPECT_EQ(first.deviceName(), "DESKTOP-01");
  EXPECT_EQ(preferences_->getString(kStableDeviceIdBackupKey), hostId);
  // Clears the record of the writes made by the first load, so that the check below sees those of
  // the second load alone.
  platform.ForgetWrites();
  // The backup now equals the host's id, so there is nothing to write back and nothing to tell the
  // host.
  EXPECT_EQ(load().get(), first) << "a second load changes nothing";
  EXPECT_TRUE(platform.file_writes.empty());

  // A backup that differs wins, and the host stores it in both copies.
  store(std::string(kStableDeviceIdBackupKey), "  RESTORED-ID ");
  // The stored backup has blanks around it; the trimmed form is what wins here and what the host
  // is sent.
  DeviceMetadataPayload restored = load().get();
  EXPECT_EQ(restored.stableDeviceId(), "RESTORED-ID");
  EXPECT_EQ(restored.stableIdSource(), "preferences_backup");
  // Both host copies change, so the host's next answer is RESTORED-ID and no longer differs from
  // the backup.
  EXPECT_EQ(platform.file, "RESTORED-ID");
  EXPECT_EQ(platform.registry, "RESTORED-ID");
  // Trimmed, the backup already names the resolved id: it is not rewritten.
  EXPECT_EQ(preferences_->getString(kStableDeviceIdBackupKey), "  RESTORED-ID ");
  // From now on the two stores agree and the host's source is reported again.
  EXPECT_EQ(load().get().stableIdSource(), "linux_xdg");
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace corvanta
