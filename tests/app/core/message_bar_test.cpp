#include "app/core/message_bar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/async/runtime.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta {
namespace {

using std::chrono::milliseconds;

class MessageBarTest : public ::testing::Test {
 protected:
  // What the bar shows at each moment a test looks.
  std::optional<std::string> shown() const { return bar.state(); }

  engine::ManualTaskRunner runner;
  async::FakeClock clock;
  async::ScopedRuntime runtime{&runner, &clock};
  MessageBar bar;
};

// One at a time for 4 s each, in the order asked, then nothing; a message
// asked for while the bar is empty shows at once.
TEST_F(MessageBarTest, QueuedMessagesFollowOneAnotherForFourSecondsEach) {
  std::vector<std::optional<std::string>> seen;
  Subscription sub = bar.listen([&](const std::optional<std::string>& s) { seen.push_back(s); });

  bar.show("first");
  bar.show("second");
  bar.show("");  // nothing to read: dropped
  bar.show("third");
  EXPECT_EQ(bar.queued(), 2u);

  const struct {
    milliseconds at;
    std::optional<std::string> text;
  } timeline[] = {
      {milliseconds(0), "first"},          {milliseconds(3999), "first"},
      {milliseconds(4000), "second"},      {milliseconds(7999), "second"},
      {milliseconds(8000), "third"},       {milliseconds(12000), std::nullopt},
      {milliseconds(20000), std::nullopt},
  };
  milliseconds now{0};
  for (const auto& step : timeline) {
    clock.Advance(step.at - now);
    now = step.at;
    EXPECT_EQ(shown(), step.text) << "at " << step.at.count() << " ms";
  }
  EXPECT_EQ(seen,
            (std::vector<std::optional<std::string>>{"first", "second", "third", std::nullopt}));

  bar.show("later");
  EXPECT_EQ(shown(), "later");
  clock.Advance(MessageBar::kShowFor);
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_EQ(clock.pending(), 0u);
}

// A bar that goes leaves no timer behind to fire into it.
TEST_F(MessageBarTest, ABarThatGoesLeavesNoTimer) {
  {
    MessageBar local;
    local.show("a");
    local.show("b");
    EXPECT_EQ(clock.pending(), 1u);
  }
  EXPECT_EQ(clock.pending(), 0u);
  clock.Advance(std::chrono::seconds(10));
}

}  // namespace
}  // namespace corvanta
