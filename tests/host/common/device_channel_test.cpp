/*
 * Checks the corvanta/device handler from the caller's side: calls go through a ChannelHarness,
 * whose host end passes them to a DeviceChannelHandler, and the tests look at the response and at
 * what the fakes recorded. Identity calls end in the fake platform's file and registry copies,
 * disconnectOtherVpns in the fake runner, and the status snapshot in vpn_on_. Those are members of
 * the fixture, so each test starts with fresh ones and shapes an outcome by setting their fields
 * before it calls.
 */
#include "corvanta/host/device_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "fake_identity_platform.h"
#include "regex_matcher.h"

namespace corvanta::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records each command line in order and answers from results by exact text; a command with no
// entry fails, so an empty map stands for a machine where nothing works.
class FakeRunner final : public HiddenCommandRunner {
 public:
  std::map<std::string, bool> results;  // missing: fails
  std::vector<std::string> runs;
  bool RunHiddenCommand(const std::string& command_line) override {
    runs.push_back(command_line);
    auto it = results.find(command_line);
    return it != results.end() && it->second;
  }
};

// The order counts: the first command alone decides the result, so moving rasdial from the front
// changes what the disconnect test expects.
const std::vector<std::string> kCommands = {"rasdial /DISCONNECT", "sc stop OpenVPNService",
                                            "sc stop OpenVPNServiceInteractive",
                                            "sc stop OpenVPNServiceLegacy"};

class DeviceChannelTest : public ::testing::Test {
 protected:
  DeviceChannelTest() {
    platform_.machine_id = "GUID-1";
    harness_.host().SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          handler_.HandleMethodCall(call, std::move(result));
        });
  }
  // Runs after each test body, so a diagnostic from the harness fails the test that caused it even
  // when its responses looked right.
  ~DeviceChannelTest() override { EXPECT_THAT(harness_.diagnostics(), IsEmpty()); }

  // A failed expectation does not stop the test, so a value that is not a map gives an empty one,
  // and later Field() calls report <missing>.
  static EncodableMap SuccessMap(const MethodResponse& r) {
    EXPECT_EQ(r.kind, MethodResponse::Kind::kSuccess) << r.code << " " << r.message;
    const auto* map = r.value.GetIf<EncodableMap>();
    return map ? *map : EncodableMap{};
  }
  // <missing> covers both an absent key and a value that is not a string, which keeps them apart
  // from a field that is present but empty.
  static std::string Field(const EncodableMap& map, const char* key) {
    const EncodableValue* v = engine::FindKey(map, key);
    return v && v->Is<std::string>() ? v->Get<std::string>() : "<missing>";
  }

  // Declaration order matters: identity_, disconnector_ and handler_ are built from members above
  // them, and harness_ comes last so that it is destroyed first, before the handler that its
  // callback uses.
  testing::FakeIdentityPlatform platform_;
  DeviceIdentity identity_{platform_, kWindowsIdentityLabels};
  FakeRunner runner_;
  CommandSequenceDisconnector disconnector_{runner_, kCommands};
  testing::RecordingLog log_;
  bool vpn_on_ = false;
  // The lambda reads vpn_on_ at the time of each call, so a test can change the flag between two
  // snapshots.
  DeviceChannelHandler handler_{identity_, disconnector_, log_, [this] { return vpn_on_; }};
  testing::ChannelHarness harness_{"corvanta/device"};
};

TEST_F(DeviceChannelTest, IdentityRecordIsStableAndCreatesBothCopies) {
  EncodableMap first = SuccessMap(harness_.Call("getDeviceIdentity"));
  EXPECT_EQ(first.size(), 5u);
  std::string stable = Field(first, "stable_device_id");
  EXPECT_THAT(stable, ::testing::StartsWith("windows_machine_"));
  EXPECT_EQ(Field(first, "device_fingerprint"), stable);
  EXPECT_EQ(Field(first, "source"), "windows_appdata");
  EXPECT_EQ(Field(first, "integrity_status"), "unknown");
  EXPECT_EQ(Field(first, "device_name"), "DESKTOP-01");
  EXPECT_EQ(platform_.file, stable);
  EXPECT_EQ(platform_.registry, stable);

  // The extra argument is ignored and the second read finds the stored id, so the whole record
  // comes out equal.
  EXPECT_EQ(SuccessMap(harness_.Call("getDeviceIdentity", EncodableMap{{"x", 1}})), first);
  EXPECT_THAT(log_.lines, IsEmpty());
}

TEST_F(DeviceChannelTest, FingerprintFallsBackToTheStableIdWithoutAMachineId) {
  platform_.machine_id.clear();
  platform_.computer_name.clear();
  EncodableMap record = SuccessMap(harness_.Call("getDeviceIdentity"));
  EXPECT_THAT(Field(record, "stable_device_id"), testing::FullyMatches("[0-9A-F]{32}"));
  EXPECT_EQ(Field(record, "device_fingerprint"), Field(record, "stable_device_id"));
  EXPECT_EQ(Field(record, "device_name"), "");
}

TEST_F(DeviceChannelTest, SetDeviceIdentityRejectsUnusableArguments) {
  const EncodableValue bad[] = {
      EncodableValue(),
      EncodableValue("ID"),
      EncodableValue(EncodableMap{}),
      EncodableValue(EncodableMap{{"stable_device_id", "   "}}),
      EncodableValue(EncodableMap{{"stable_device_id", " \t\r\n"}}),
      EncodableValue(EncodableMap{{"stable_device_id", 42}}),
      EncodableValue(EncodableMap{{"stable_device_id", EncodableValue()}}),
      EncodableValue(EncodableMap{{"Stable_Device_Id", "ID"}}),
      EncodableValue(EncodableMap{{EncodableValue(int32_t{1}), "ID"}}),
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(engine::ToDebugString(args));
    MethodResponse r = harness_.Call("setDeviceIdentity", args);
    EXPECT_EQ(r.kind, MethodResponse::Kind::kError);
    EXPECT_EQ(r.code, "device_identity_bad_args");
    EXPECT_EQ(r.message, "stable_device_id is required");
    EXPECT_TRUE(r.details.IsNull());
  }
  // A refused call must not have touched either stored copy.
  EXPECT_THAT(platform_.file_writes, IsEmpty());
  EXPECT_THAT(platform_.registry_writes, IsEmpty());
}

TEST_F(DeviceChannelTest, SetDeviceIdentityStoresTheTrimmedIdForTheNextRead) {
  std::string derived = Field(SuccessMap(harness_.Call("getDeviceIdentity")), "stable_device_id");

  MethodResponse set =
      harness_.Call("setDeviceIdentity", EncodableMap{{"stable_device_id", "  NEW-ID\r\n"}});
  EXPECT_EQ(set.value, EncodableValue(true));
  EncodableMap record = SuccessMap(harness_.Call("getDeviceIdentity"));
  EXPECT_EQ(Field(record, "stable_device_id"), "NEW-ID");
  // Only the stored id was replaced; the fingerprint is still the one worked out from GUID-1.
  EXPECT_EQ(Field(record, "device_fingerprint"), derived);
  EXPECT_THAT(log_.lines, IsEmpty());
}

TEST_F(DeviceChannelTest, SetDeviceIdentityAnswersFalseWhenNoCopyCanBeWritten) {
  platform_.file_writable = platform_.registry_writable = false;
  EXPECT_EQ(harness_.Call("setDeviceIdentity", EncodableMap{{"stable_device_id", "X"}}).value,
            EncodableValue(false));
}

TEST_F(DeviceChannelTest, SnapshotFollowsTheLastPushedVpnState) {
  auto snapshot = [&] { return SuccessMap(harness_.Call("getVpnStatusSnapshot")); };
  EXPECT_EQ(snapshot(), (EncodableMap{{"our_vpn_active", false},
                                      {"any_vpn_active", false},
                                      {"our_status", "disconnected"}}));
  vpn_on_ = true;
  EXPECT_EQ(snapshot(),
            (EncodableMap{
                {"our_vpn_active", true}, {"any_vpn_active", true}, {"our_status", "connected"}}));
}

TEST_F(DeviceChannelTest, DisconnectRunsEveryCommandAndSucceedsOnTheFirstAlone) {
  struct Case {
    std::map<std::string, bool> results;
    bool ok;
  } cases[] = {
      {{}, false},                              // nothing available
      {{{"rasdial /DISCONNECT", true}}, true},  // no OpenVPN services
      {{{"sc stop OpenVPNService", true},
        {"sc stop OpenVPNServiceInteractive", true},
        {"sc stop OpenVPNServiceLegacy", true}},
       false},  // rasdial missing
  };
  // The second case has three failing sc commands and still answers true; the third has three that
  // succeed and answers false because rasdial failed. All four commands run in each case.
  for (const auto& c : cases) {
    runner_.results = c.results;
    runner_.runs.clear();
    log_.lines.clear();
    EXPECT_EQ(harness_.Call("disconnectOtherVpns").value, EncodableValue(c.ok));
    EXPECT_EQ(runner_.runs, kCommands);
    EXPECT_THAT(log_.lines,
                ElementsAre(std::string("disconnectOtherVpns handled, ok=") + (c.ok ? "1" : "0")));
  }
}

TEST_F(DeviceChannelTest, UnknownMethodsAreNotImplementedAndLogged) {
  EXPECT_EQ(harness_.Call("isVpnActive").kind, MethodResponse::Kind::kNotImplemented);
  // Names are matched exactly, and every byte of a name becomes one character.
  EXPECT_EQ(harness_.Call("GetDeviceIdentity").kind, MethodResponse::Kind::kNotImplemented);
  // The name is not decoded as UTF-8: bytes D0 and 9F become U+00D0 and U+009F, which the log line
  // holds as C3 90 and C2 9F.
  EXPECT_EQ(harness_.Call("x\xD0\x9F").kind, MethodResponse::Kind::kNotImplemented);
  EXPECT_THAT(log_.lines, ElementsAre("corvanta/device method not implemented: isVpnActive",
                                      "corvanta/device method not implemented: GetDeviceIdentity",
                                      "corvanta/device method not implemented: x\xC3\x90\xC2\x9F"));
  EXPECT_THAT(runner_.runs, IsEmpty());
}

}  // namespace
}  // namespace corvanta::host
