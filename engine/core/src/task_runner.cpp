/*
 * Runs queued tasks in posting order, and only when the caller asks.
 */
#include "corvanta/engine/task_runner.h"

namespace corvanta::engine {

void ManualTaskRunner::PostTask(std::function<void()> task) { tasks_.push_back(std::move(task)); }

bool ManualTaskRunner::RunOne() {
  if (tasks_.empty()) return false;
  auto task = std::move(tasks_.front());
  // Removed before it runs, so the task may itself post or run others.
  tasks_.pop_front();
  task();
  return true;
}

size_t ManualTaskRunner::RunUntilIdle(size_t max_tasks) {
  size_t ran = 0;
  while (ran < max_tasks && RunOne()) ++ran;
  return ran;
}

}  // namespace corvanta::engine
