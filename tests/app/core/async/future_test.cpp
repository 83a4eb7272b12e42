/*
 * Pins down how coroutine futures start, suspend, resume and fail. A coroutine runs at once up to
 * its first await of an unfinished future; settling that future only queues the waiter on the
 * fixture's manual loop, and Drain() resumes it. The last test works without the fixture, to cover
 * futures settled when no runtime is left.
 */
#include "app/core/async/future.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "async_fixture.h"

namespace corvanta::async {
namespace {

using FutureTest = AsyncTest;

// Finished by the time it returns, since it starts at once and awaits nothing.
Future<int> Immediate(int v) { co_return v; }

// The name is logged after the await, so the log shows the order of resumption. If `f` fails, the
// await throws before `log` is touched, which is why a null log is allowed for a failing source.
Future<int> AwaitPlusOne(Future<int> f, std::vector<std::string>* log, std::string name) {
  int v = co_await f;
  log->push_back(name);
  co_return v + 1;
}

TEST_F(FutureTest, StartsEagerlyAndDoesNotSuspendOnAFinishedFuture) {
  bool ran = false;
  auto body = [&]() -> Future<int> {
    ran = true;
    int v = co_await Immediate(41);
    co_return v + 1;
  };
  Future<int> f = body();
  EXPECT_TRUE(ran);
  // There is no Drain() before this check: a trip through the loop would leave `f` unfinished
  // here.
  ASSERT_TRUE(f.ready()) << "awaiting a finished future must not suspend";
  EXPECT_EQ(f.get(), 42);
}

TEST_F(FutureTest, SeveralAwaitersGetTheValueInSubscriptionOrderFromTheLoop) {
  Completer<int> source;
  std::vector<std::string> log;
  auto a = AwaitPlusOne(source.future(), &log, "a");
  auto b = AwaitPlusOne(source.future(), &log, "b");
  source.Complete(10);
  EXPECT_TRUE(log.empty()) << "resumed inside Complete()";
  Drain();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.get(), 11);
  EXPECT_EQ(b.get(), 11);
}

TEST_F(FutureTest, ExceptionsPropagateThroughAwaitChains) {
  Completer<int> source;
  auto middle = AwaitPlusOne(source.future(), nullptr, "");
  // The closure is a temporary that is gone before the coroutine resumes. That works because it
  // captures nothing and takes the future as a by-value parameter, which lives in the coroutine
  // frame.
  auto outer = [](Future<int> f) -> Future<std::string> {
    try {
      co_await f;
      co_return "no error";
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
  }(middle);
  source.CompleteError(std::runtime_error("boom"));
  Drain();
  EXPECT_TRUE(middle.failed());
  EXPECT_THROW(middle.get(), std::runtime_error);
  EXPECT_EQ(outer.get(), "caught boom");
}

TEST_F(FutureTest, AbandonedCompleterBreaksThePromise) {
  Future<void> f;
  {
    Completer<void> c;
    // `f` is suspended on `c` when the block ends. Destroying the unfinished Completer settles its
    // future with BrokenPromiseError, and Drain() then carries that error into `f`.
    f = [](Future<void> inner) -> Future<void> { co_await inner; }(c.future());
  }
  Drain();
  ASSERT_TRUE(f.ready());
  EXPECT_THROW(f.get(), BrokenPromiseError);
}

// Counts live coroutine bodies: as a local of the coroutine it goes up on entry and down when the
// body ends.
struct FrameProbe {
  int* alive;
  explicit FrameProbe(int* a) : alive(a) { ++*alive; }
  ~FrameProbe() { --*alive; }
};

TEST_F(FutureTest, FramesAreFreedWhenTheyFinish) {
  int frames = 0;
  Completer<int> gate;
  auto task = [](Future<int> g, int* counter) -> Future<int> {
    FrameProbe probe(counter);
    co_return co_await g;
  };
  // The first task waits at the gate and keeps its probe; the second gets a finished future, runs
  // through and drops its own, which leaves a count of 1.
  auto f1 = task(gate.future(), &frames);
  auto f2 = task(Future<int>::FromValue(1), &frames);
  EXPECT_EQ(frames, 1) << "the finished frame is already gone";
  gate.Complete(2);
  Drain();
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(f1.get(), 2);
}

TEST_F(FutureTest, LivenessGuardStopsAResumedTaskFromTouchingItsOwner) {
  struct Screen {
    Liveness alive_;
    int touched_ = 0;
    Future<void> load(Future<int> data) {
      // The guard is taken while the object still exists and is kept in the frame. After the await
      // it has to be checked before any member is used, as `this` may be dangling by then.
      auto alive = alive_.guard();
      int v = co_await data;
      if (!alive) co_return;
      touched_ = v;
    }
  };
  Completer<int> data;
  auto screen = std::make_unique<Screen>();
  Future<void> op = screen->load(data.future());
  screen.reset();  // ASan would flag a write through the dangling `this`
  data.Complete(5);
  Drain();
  EXPECT_TRUE(op.ready());
  // Leaving early with co_return counts as a normal finish, so whoever waits for the task sees no
  // error.
  EXPECT_FALSE(op.failed());
}

TEST_F(FutureTest, DetachedFailuresGoToTheUncaughtHandler) {
  std::vector<std::string> caught;
  SetUncaughtErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught.push_back(ex.what());
    }
  });
  Completer<void> c;
  Detach([](Future<void> f) -> Future<void> {
    co_await f;
    throw std::runtime_error("escaped");
  }(c.future()));
  Detach(Immediate(1));
  c.Complete();
  Drain();
  // The handler is shared by the process and refers to the local `caught`, so it must be removed
  // before the test returns.
  SetUncaughtErrorHandler(nullptr);
  EXPECT_EQ(caught, std::vector<std::string>{"escaped"});
}

// No fixture runtime here: these are the moments after the app's runtime is
// gone, when the engine drops queued replies and late connections finish.
TEST(FutureWithoutRuntime, SettlingDropsTheContinuationsInsteadOfThrowing) {
  // A Completer made and dropped with no runtime at all.
  EXPECT_NO_THROW({ Completer<int> dropped; });

  // Waiters that subscribed while a runtime ran, settled after it went:
  // from a destructor (an abandoned Completer) and from a plain Complete().
  std::vector<std::string> log;
  auto abandoned = std::make_unique<Completer<int>>();
  Completer<int> late;
  Future<int> a, b;
  bool detachedReported = false;
  SetUncaughtErrorHandler([&](std::exception_ptr) { detachedReported = true; });
  {
    // The runtime is declared last and so goes first, while the loop and clock it points to still
    // exist. The loop has not run, and the two Completers outlive it on purpose.
    engine::ManualTaskRunner loop;
    FakeClock clock;
    ScopedRuntime runtime(&loop, &clock);
    a = AwaitPlusOne(abandoned->future(), &log, "a");
    b = AwaitPlusOne(late.future(), &log, "b");
    Detach(abandoned->future());
  }
  // The Completer settles its future from its destructor, where an escaping exception would end
  // the process.
  EXPECT_NO_THROW(abandoned.reset());
  EXPECT_NO_THROW(late.Complete(1));
  // A finished future's waiter is not scheduled either.
  EXPECT_NO_THROW(Detach(Future<int>::FromError(std::make_exception_ptr(std::runtime_error("x")))));
  EXPECT_TRUE(log.empty());
  // The coroutines were never resumed, so their futures stay unfinished for good instead of
  // failing.
  EXPECT_FALSE(a.ready());
  EXPECT_FALSE(b.ready());
  EXPECT_FALSE(detachedReported);
  SetUncaughtErrorHandler(nullptr);
}

}  // namespace
}  // namespace corvanta::async
