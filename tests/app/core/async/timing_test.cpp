/*
 * Checks delay(), timeout() and the fake clock's timers without real waiting. Time moves only when
 * a test advances it. The fixture's Advance() also drains the loop, while a Completer finished by
 * hand needs its own Drain() before the waiting future settles.
 */
#include "app/core/async/timing.h"

#include "async_fixture.h"

namespace corvanta::async {
namespace {

using TimingTest = AsyncTest;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST_F(TimingTest, DelayFinishesOnlyWhenFakeTimeReachesIt) {
  auto f = delay(seconds(3));
  // One millisecond short of the three seconds, so the next step lands exactly on the due time,
  // which already counts as reached.
  Advance(milliseconds(2999));
  EXPECT_FALSE(f.ready());
  Advance(milliseconds(1));
  EXPECT_TRUE(f.ready());
  EXPECT_EQ(clock_.pending(), 0u);
}

TEST_F(TimingTest, TimersFireInDueOrderWithTheClockAtTheirDueTime) {
  std::vector<std::pair<int, long>> fired;
  auto start = clock_.Now();
  auto record = [&](int id) {
    // `id` is copied because the parameter is gone by the time the timer fires.
    return [&, id] {
      fired.emplace_back(id,
                         std::chrono::duration_cast<milliseconds>(clock_.Now() - start).count());
    };
  };
  Timer t1 = clock_.StartTimer(milliseconds(300), record(1));
  Timer t2 = clock_.StartTimer(milliseconds(100), record(2));
  Timer t3 = clock_.StartTimer(milliseconds(100), record(3));
  Timer t4 = clock_.StartTimer(milliseconds(200), record(4));
  t4.Cancel();
  // One jump passes every due time in turn: the callbacks read 100, 100 and 300 ms, not 1000.
  // Timers 2 and 3 are due together and fire in the order they were started.
  clock_.Advance(seconds(1));
  EXPECT_EQ(fired, (std::vector<std::pair<int, long>>{{2, 100}, {3, 100}, {1, 300}}));
}

TEST_F(TimingTest, TimeoutFailsWhenTheOperationIsTooSlow) {
  Completer<int> slow;
  auto f = timeout(slow.future(), seconds(20), "tunnel start");
  Advance(seconds(19));
  EXPECT_FALSE(f.ready());
  Advance(seconds(1));
  ASSERT_TRUE(f.ready());
  try {
    f.get();
    FAIL() << "expected a timeout";
  } catch (const TimeoutError& e) {
    EXPECT_STREQ(e.what(), "tunnel start timed out");
  }
  slow.Complete(1);  // late results are ignored
  Drain();
}

TEST_F(TimingTest, TimeoutPassesValueAndErrorAndCancelsItsTimer) {
  Completer<int> fast;
  auto ok = timeout(fast.future(), seconds(2));
  fast.Complete(7);
  Drain();
  EXPECT_EQ(ok.get(), 7);
  // Time has not moved, so the two-second timer can only be gone because the finished operation
  // cancelled it.
  EXPECT_EQ(clock_.pending(), 0u) << "the timer outlived the race";

  Completer<void> failing;
  auto err = timeout(failing.future(), seconds(2));
  failing.CompleteError(std::runtime_error("refused"));
  Drain();
  // The clock stands still here too, so this is the operation's own error.
  EXPECT_THROW(err.get(), std::runtime_error);
}

}  // namespace
}  // namespace corvanta::async
