#include "corvanta/engine/event_channel.h"

#include <gtest/gtest.h>

#include "corvanta/engine/task_runner.h"

namespace corvanta::engine {
namespace {

class EventChannelTest : public testing::Test {
 protected:
  ManualTaskRunner runner_;
  MessengerPipe pipe_{&runner_};
  EventChannel producer_{&pipe_.platform(), "wireguard/stage"};
  EventChannelListener listener_{&pipe_.application(), "wireguard/stage"};
  std::unique_ptr<EventSink> sink_;
  std::vector<std::string> seen_;
  int cancels_ = 0;

  void SetUp() override {
    producer_.SetStreamHandler(
        {[this](const EncodableValue& args, std::unique_ptr<EventSink> sink) {
           sink_ = std::move(sink);
           return std::optional<StreamError>();
         },
         [this](const EncodableValue&) {
           ++cancels_;
           return std::optional<StreamError>();
         }});
  }

  EventCallbacks Record() {
    return {[this](const EncodableValue& v) { seen_.push_back("event " + ToDebugString(v)); },
            [this](const StreamError& e) { seen_.push_back("error " + e.code); },
            [this] { seen_.push_back("done"); }};
  }
};

TEST_F(EventChannelTest, EventsErrorsAndEndOfStreamArriveInOrder) {
  listener_.Listen({}, Record());
  runner_.RunUntilIdle();
  ASSERT_TRUE(sink_);
  sink_->Success("connecting");
  sink_->Error("tunnel_failed", "no route");
  sink_->Success("connected");
  sink_->EndOfStream();
  sink_->Success("after end");
  runner_.RunUntilIdle();
  EXPECT_EQ(seen_, (std::vector<std::string>{"event \"connecting\"", "error tunnel_failed",
                                             "event \"connected\"", "done"}));
}

TEST_F(EventChannelTest, CancelStopsEventsAndTellsTheProducer) {
  listener_.Listen({}, Record());
  runner_.RunUntilIdle();
  listener_.Cancel();
  runner_.RunUntilIdle();
  EXPECT_EQ(cancels_, 1);
  sink_->Success("ignored");
  runner_.RunUntilIdle();
  EXPECT_TRUE(seen_.empty());
}

TEST_F(EventChannelTest, RelistenSilencesTheOldSink) {
  listener_.Listen({}, Record());
  runner_.RunUntilIdle();
  auto old_sink = std::move(sink_);
  listener_.Listen({}, Record());
  runner_.RunUntilIdle();
  old_sink->Success("stale");
  sink_->Success("fresh");
  runner_.RunUntilIdle();
  EXPECT_EQ(seen_, std::vector<std::string>{"event \"fresh\""});
}

TEST_F(EventChannelTest, RefusedListenAndMissingProducerAreErrors) {
  producer_.SetStreamHandler({[](const EncodableValue&, std::unique_ptr<EventSink>) {
                                return std::optional<StreamError>(StreamError{"denied", "", {}});
                              },
                              nullptr});
  listener_.Listen({}, Record());
  runner_.RunUntilIdle();
  EventChannelListener orphan(&pipe_.application(), "nobody/here");
  orphan.Listen({}, Record());
  runner_.RunUntilIdle();
  EXPECT_EQ(seen_, (std::vector<std::string>{"error denied", "error not_implemented"}));
}

}  // namespace
}  // namespace corvanta::engine
