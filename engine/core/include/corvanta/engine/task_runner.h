#pragma once

#include <deque>
#include <functional>

namespace corvanta::engine {

// Runs tasks later, on the thread that owns the runner, in the order posted.
// Messenger deliveries and replies go through one of these so a handler is
// never entered from inside the caller's stack frame.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void PostTask(std::function<void()> task) = 0;
};

// A queue drained by hand: for tests and for hosts that pump it themselves.
class ManualTaskRunner final : public TaskRunner {
 public:
  void PostTask(std::function<void()> task) override;

  // Runs queued tasks, including those they post, until the queue is empty or
  // max_tasks ran (a guard against a task that keeps re-posting itself).
  // Returns how many ran.
  size_t RunUntilIdle(size_t max_tasks = 100000);
  bool RunOne();
  size_t pending() const { return tasks_.size(); }

 private:
  std::deque<std::function<void()>> tasks_;
};

}  // namespace corvanta::engine
