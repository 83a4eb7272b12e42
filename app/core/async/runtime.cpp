/*
 * Holds the runner, the clock and the uncaught-error handler in plain globals without locks, so
 * they belong to one thread. ScopedRuntime swaps the first two in and out, the accessors hand them
 * to futures and timers, and ReportUncaughtError passes an exception to the handler or else to
 * stderr.
 */
#include "app/core/async/runtime.h"

#include <cstdio>
#include <stdexcept>

#include "corvanta/engine/task_runner.h"

namespace corvanta::async {
namespace {

engine::TaskRunner* g_executor = nullptr;
Clock* g_clock = nullptr;
UncaughtErrorHandler g_uncaught;

}  // namespace

engine::TaskRunner& CurrentExecutor() {
  if (!g_executor) throw std::logic_error("no async runtime installed (executor)");
  return *g_executor;
}

engine::TaskRunner* InstalledExecutor() noexcept { return g_executor; }

Clock& CurrentClock() {
  if (!g_clock) throw std::logic_error("no async runtime installed (clock)");
  return *g_clock;
}

// Nested scopes must end in reverse order, since each puts back the pair it found.
ScopedRuntime::ScopedRuntime(engine::TaskRunner* executor, Clock* clock)
    : previous_executor_(g_executor), previous_clock_(g_clock) {
  g_executor = executor;
  g_clock = clock;
}

ScopedRuntime::~ScopedRuntime() {
  g_executor = previous_executor_;
  g_clock = previous_clock_;
}

void SetUncaughtErrorHandler(UncaughtErrorHandler handler) { g_uncaught = std::move(handler); }

void ReportUncaughtError(std::exception_ptr error) {
  if (g_uncaught) {
    try {
      g_uncaught(error);
      return;
    } catch (...) {
      // A failing handler must not take the loop down; fall through to stderr.
    }
  }
  try {
    // Rethrowing is how the message is reached; the pointer must not be null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uncaught error in detached task: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "uncaught non-standard error in detached task\n");
  }
}

}  // namespace corvanta::async
