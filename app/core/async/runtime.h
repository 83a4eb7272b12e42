#pragma once

#include <exception>
#include <functional>

namespace corvanta::engine {
class TaskRunner;
}

namespace corvanta::async {

class Clock;

// The event loop and clock that futures, delays and timeouts use. The app
// installs the Qt loop and the real clock at start; tests install a manual
// runner and a fake clock. Everything runs on the one UI thread.
engine::TaskRunner& CurrentExecutor();
Clock& CurrentClock();
// The installed runner, or null when none is (before start, or once the app
// has shut down). Never throws: futures settle through it from destructors.
engine::TaskRunner* InstalledExecutor() noexcept;

// Installs a runner and clock for its lifetime, restoring the previous ones.
class ScopedRuntime {
 public:
  ScopedRuntime(engine::TaskRunner* executor, Clock* clock);
  ~ScopedRuntime();
  ScopedRuntime(const ScopedRuntime&) = delete;
  ScopedRuntime& operator=(const ScopedRuntime&) = delete;

 private:
  engine::TaskRunner* previous_executor_;
  Clock* previous_clock_;
};

// Where an exception that escapes a detached task goes. The default writes
// it to stderr; it never reaches the event loop.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
void SetUncaughtErrorHandler(UncaughtErrorHandler handler);
void ReportUncaughtError(std::exception_ptr error);

}  // namespace corvanta::async
