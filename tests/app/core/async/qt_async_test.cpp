/*
 * Runs QtClock timers on the real Qt event loop instead of the fake clock. The application object
 * is made once for the suite, and each test then installs a Qt runner and clock as the ambient
 * runtime.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "corvanta/engine/qt_task_runner.h"

namespace corvanta::async {
namespace {

class QtAsyncTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps referring to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "qt_async_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  // Spins the real event loop until done or a generous bound passes.
  static bool Spin(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

  engine::QtTaskRunner runner_;
  QtClock clock_;
  ScopedRuntime runtime_{&runner_, &clock_};
};

TEST_F(QtAsyncTest, ZeroTimersFireInOrderAndCancelledOnesDoNot) {
  std::vector<int> fired;
  Timer a = clock_.StartTimer(Duration(0), [&] { fired.push_back(1); });
  Timer b = clock_.StartTimer(Duration(0), [&] { fired.push_back(2); });
  Timer c = clock_.StartTimer(Duration(0), [&] { fired.push_back(3); });
  b.Cancel();
  ASSERT_TRUE(Spin([&] { return fired.size() >= 2; }));
  // Spin() stops at two entries; this extra pass gives a cancelled timer the chance to show up
  // wrongly.
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace corvanta::async
