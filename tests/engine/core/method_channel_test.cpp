#include "corvanta/engine/method_channel.h"

#include <gtest/gtest.h>

#include <optional>

#include "corvanta/engine/task_runner.h"

namespace corvanta::engine {
namespace {

using Kind = MethodResponse::Kind;

class MethodChannelTest : public testing::Test {
 protected:
  MessengerDiagnostics Record() {
    return [this](const std::string& channel, const std::string& what) {
      diagnostics_.push_back(channel + ": " + what);
    };
  }

  ManualTaskRunner runner_;
  std::vector<std::string> diagnostics_;
  MessengerPipe pipe_{&runner_, Record()};
  MethodChannel host_{&pipe_.platform(), "corvanta/device", Record()};
  MethodChannel app_{&pipe_.application(), "corvanta/device", Record()};

  std::optional<MethodResponse> Call(const std::string& method, EncodableValue args = {}) {
    std::optional<MethodResponse> got;
    app_.InvokeMethod(method, std::move(args), [&got](MethodResponse r) { got = std::move(r); });
    runner_.RunUntilIdle();
    return got;
  }
};

TEST_F(MethodChannelTest, SuccessErrorAndNotImplementedReachTheCaller) {
  host_.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == "echo") {
      result->Success(call.arguments);
    } else if (call.method == "fail") {
      result->Error("device_identity_bad_args", "bad", EncodableValue(int32_t{3}));
    } else {
      result->NotImplemented();
    }
  });
  auto echo = Call("echo", EncodableMap{{"on", true}});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->kind, Kind::kSuccess);
  EXPECT_EQ(echo->value, EncodableValue(EncodableMap{{"on", true}}));

  auto fail = Call("fail");
  ASSERT_TRUE(fail);
  EXPECT_EQ(fail->kind, Kind::kError);
  EXPECT_EQ(fail->code, "device_identity_bad_args");
  EXPECT_EQ(fail->message, "bad");
  EXPECT_EQ(fail->details, EncodableValue(int32_t{3}));

  auto other = Call("nope");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->kind, Kind::kNotImplemented);
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(MethodChannelTest, NoHandlerMeansNotImplemented) {
  auto r = Call("getDeviceIdentity");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::kNotImplemented);
}

TEST_F(MethodChannelTest, NothingIsDeliveredInsideTheCallersFrame) {
  bool handled = false, replied = false;
  host_.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    handled = true;
    result->Success();
    EXPECT_FALSE(replied) << "reply ran inside the handler";
  });
  app_.InvokeMethod("x", {}, [&](MethodResponse) { replied = true; });
  EXPECT_FALSE(handled);
  runner_.RunOne();
  EXPECT_TRUE(handled);
  EXPECT_FALSE(replied);
  runner_.RunUntilIdle();
  EXPECT_TRUE(replied);
}

TEST_F(MethodChannelTest, ReplyCanComeLater) {
  std::unique_ptr<MethodResult> parked;
  host_.SetMethodCallHandler(
      [&](const MethodCall&, std::unique_ptr<MethodResult> result) { parked = std::move(result); });
  std::optional<MethodResponse> got;
  app_.InvokeMethod("slow", {}, [&](MethodResponse r) { got = std::move(r); });
  runner_.RunUntilIdle();
  EXPECT_FALSE(got);
  parked->Success("done");
  runner_.RunUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, EncodableValue("done"));
}

TEST_F(MethodChannelTest, DroppedResultAnswersWithAnErrorAndIsReported) {
  host_.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  auto r = Call("forgetful");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::kError);
  EXPECT_EQ(r->code, MethodResult::kNoReplyCode);
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_NE(diagnostics_[0].find("dropped"), std::string::npos);
}

TEST_F(MethodChannelTest, SecondAnswerIsIgnoredAndReported) {
  host_.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    result->Success(int32_t{1});
    result->Error("late");
  });
  int replies = 0;
  app_.InvokeMethod("twice", {}, [&](MethodResponse r) {
    ++replies;
    EXPECT_EQ(r.kind, Kind::kSuccess);
  });
  runner_.RunUntilIdle();
  EXPECT_EQ(replies, 1);
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_NE(diagnostics_[0].find("second answer"), std::string::npos);
}

TEST_F(MethodChannelTest, MalformedBytesAreCleanErrorsOnBothSides) {
  host_.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  std::optional<std::vector<uint8_t>> raw_reply;
  pipe_.application().Send("corvanta/device", {0x03, 0x01},
                           [&](std::vector<uint8_t> bytes) { raw_reply = bytes; });
  runner_.RunUntilIdle();
  ASSERT_TRUE(raw_reply);
  auto env = StandardMethodCodec::DecodeEnvelope(raw_reply->data(), raw_reply->size());
  ASSERT_TRUE(env);
  EXPECT_EQ(env.value->kind, Kind::kError);

  pipe_.platform().SetMessageHandler("corvanta/raw", [](std::vector<uint8_t>, BinaryResponder r) {
    r({0x07, 0x09});
  });
  MethodChannel raw(&pipe_.application(), "corvanta/raw");
  std::optional<MethodResponse> got;
  raw.InvokeMethod("x", {}, [&](MethodResponse r) { got = std::move(r); });
  runner_.RunUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code, MethodChannel::kMalformedReplyCode);
}

TEST_F(MethodChannelTest, CallsInFlightWhenThePipeDiesNeverReachTheCaller) {
  bool called = false;
  {
    ManualTaskRunner runner;
    MessengerPipe pipe(&runner);
    MethodChannel app(&pipe.application(), "c");
    app.InvokeMethod("x", {}, [&](MethodResponse) { called = true; });
    // The pipe goes away with the call still queued.
  }
  EXPECT_FALSE(called);
}

TEST_F(MethodChannelTest, DestroyingAChannelRemovesItsHandler) {
  {
    MethodChannel temp(&pipe_.platform(), "corvanta/menu_bar");
    temp.SetMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  }
  MethodChannel app(&pipe_.application(), "corvanta/menu_bar");
  std::optional<MethodResponse> got;
  app.InvokeMethod("setVpnState", {}, [&](MethodResponse r) { got = std::move(r); });
  runner_.RunUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, Kind::kNotImplemented);
}

}  // namespace
}  // namespace corvanta::engine
