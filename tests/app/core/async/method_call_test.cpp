/*
 * Sends calls with invokeMethod over a messenger pipe whose two ends are both in the test, and
 * checks how each kind of reply settles the returned future. Calls and replies travel through the
 * manual loop, so the fixture's futures are read only after Drain().
 */
#include "app/core/async/method_call.h"

#include "async_fixture.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta::async {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

class MethodCallTest : public AsyncTest {
 protected:
  // The channels hold pointers into the pipe, so it has to be declared before them; the loop under
  // it belongs to the base class and outlives all three.
  engine::MessengerPipe pipe_{&loop_};
  engine::MethodChannel host_{&pipe_.platform(), "corvanta/device"};
  engine::MethodChannel app_{&pipe_.application(), "corvanta/device"};

  void SetUp() override {
    host_.SetMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
          if (call.method == "getVpnStatusSnapshot") {
            r->Success(EncodableMap{{"our_vpn_active", false}});
          } else if (call.method == "setDeviceIdentity") {
            r->Error("device_identity_bad_args", "missing id");
          } else {
            r->NotImplemented();
          }
        });
  }
};

TEST_F(MethodCallTest, MapsTheThreeReplyKinds) {
  // All three calls are started before the loop runs, so each reply has to find its own future.
  auto ok = invokeMethod(app_, "getVpnStatusSnapshot");
  auto err = invokeMethod(app_, "setDeviceIdentity", EncodableMap{});
  auto missing = invokeMethod(app_, "disconnectOtherVpns");
  Drain();
  EXPECT_EQ(ok.get(), EncodableValue(EncodableMap{{"our_vpn_active", false}}));
  try {
    err.get();
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), "device_identity_bad_args");
    EXPECT_EQ(e.message(), "missing id");
    EXPECT_TRUE(e.details().IsNull());
  }
  EXPECT_THROW(missing.get(), MissingPluginError);
}

TEST_F(MethodCallTest, ACallWhoseChannelDiesFailsInsteadOfHanging) {
  Future<EncodableValue> f;
  {
    // Nobody runs this inner loop, so the call is still unanswered when the block ends and takes
    // channel, pipe, runtime and loop with it.
    engine::ManualTaskRunner loop;
    ScopedRuntime rt(&loop, &clock_);
    engine::MessengerPipe pipe(&loop);
    engine::MethodChannel app(&pipe.application(), "x");
    f = invokeMethod(app, "m");
  }
  Drain();
  ASSERT_TRUE(f.ready());
  EXPECT_THROW(f.get(), BrokenPromiseError);
}

}  // namespace
}  // namespace corvanta::async
