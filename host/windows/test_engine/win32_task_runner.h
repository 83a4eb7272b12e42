#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "corvanta/engine/task_runner.h"

namespace corvanta::host::test_engine {

// Runs posted tasks from the thread's message loop, through a message-only
// window, in the order posted. Any thread may post (plug-in backends report
// from their own threads).
class Win32TaskRunner final : public engine::TaskRunner {
 public:
  Win32TaskRunner();
  ~Win32TaskRunner() override;
  Win32TaskRunner(const Win32TaskRunner&) = delete;
  Win32TaskRunner& operator=(const Win32TaskRunner&) = delete;

  void PostTask(std::function<void()> task) override;

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  void RunPending();

  HWND window_ = nullptr;
  std::mutex mutex_;  // guards tasks_ and wake_posted_
  std::deque<std::function<void()>> tasks_;
  bool wake_posted_ = false;
  // Cleared by the destructor; a task may destroy the runner that runs it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::host::test_engine
