/*
 * Puts HostChannels on the platform end of an in-memory MessengerPipe and calls it from the
 * application end, as the app would. Calls and responses travel through the ManualTaskRunner, so a
 * test has to run it until idle before it looks at a result. vpn_on_ is the state both channels
 * share: setVpnState on the menu-bar channel changes it, and the device channel's snapshot reports
 * it.
 */
#include "corvanta/host/host_channels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_harness.h"
#include "corvanta/engine/task_runner.h"
#include "fake_identity_platform.h"

namespace corvanta::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

class NoOtherVpns final : public OtherVpnDisconnector {
 public:
  bool DisconnectOtherVpns() override { return true; }
};

// Both hosts wire their channels through HostChannels; this is the wiring
// they share: the state the app pushes on one channel is what the other
// reports, and nothing answers once the channels are gone.
class HostChannelsTest : public ::testing::Test {
 protected:
  MethodResponse Call(engine::MethodChannel& channel, const std::string& method,
                      EncodableValue arguments = {}) {
    // Replaced by the real answer; if none arrives, this error stays and the expectations fail on
    // it.
    MethodResponse response = MethodResponse::Error("test", "no response");
    channel.InvokeMethod(method, std::move(arguments),
                         [&](MethodResponse r) { response = std::move(r); });
    // The callback captures a local by reference, so the response must be delivered here, before
    // the method returns.
    runner_.RunUntilIdle();
    return response;
  }
  EncodableValue OurStatus() {
    MethodResponse r = Call(device_, "getVpnStatusSnapshot");
    const auto* map = r.value.GetIf<EncodableMap>();
    const EncodableValue* status = map ? engine::FindKey(*map, "our_status") : nullptr;
    return status ? *status : EncodableValue();
  }

  // runner_ comes before pipe_, and vpn_on_ before channels_, because the later member is built
  // from the earlier one.
  engine::ManualTaskRunner runner_;
  engine::MessengerPipe pipe_{&runner_};
  testing::FakeIdentityPlatform platform_;
  DeviceIdentity identity_{platform_, kLinuxIdentityLabels};
  NoOtherVpns disconnector_;
  testing::RecordingLog log_;
  bool vpn_on_ = false;
  // Held by pointer, so that a test can destroy the channels while the pipe and the calling ends
  // live on.
  std::unique_ptr<HostChannels> channels_ =
      std::make_unique<HostChannels>(&pipe_.platform(), identity_, disconnector_, log_, vpn_on_);
  engine::MethodChannel menu_bar_{&pipe_.application(), "corvanta/menu_bar"};
  engine::MethodChannel device_{&pipe_.application(), "corvanta/device"};
};

TEST_F(HostChannelsTest, TheMenuBarStateIsWhatTheDeviceChannelReports) {
  EXPECT_EQ(OurStatus(), EncodableValue("disconnected"));
  EXPECT_EQ(Call(menu_bar_, "setVpnState", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kSuccess);
  EXPECT_TRUE(vpn_on_);
  EXPECT_EQ(OurStatus(), EncodableValue("connected"));

  // The host's own calls to the app go out on the menu-bar channel.
  std::vector<std::string> received;
  menu_bar_.SetMethodCallHandler(
      [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        received.push_back(call.method);
        result->Success();
      });
  channels_->menu_bar_channel()->InvokeMethod("menuBarDisconnect");
  runner_.RunUntilIdle();
  EXPECT_THAT(received, ::testing::ElementsAre("menuBarDisconnect"));
}

TEST_F(HostChannelsTest, NothingAnswersOnceTheChannelsAreGone) {
  channels_.reset();
  EXPECT_EQ(Call(device_, "getDeviceIdentity").kind, MethodResponse::Kind::kNotImplemented);
  EXPECT_EQ(Call(menu_bar_, "setVpnState", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kNotImplemented);
  // The push found no handler, so the shared flag kept its initial value.
  EXPECT_FALSE(vpn_on_);
}

}  // namespace
}  // namespace corvanta::host
