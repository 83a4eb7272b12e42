/*
 * Turns posted tasks into work on the thread that created the runner. PostTask queues a task under
 * the lock and posts a wake message to the hidden window; its window procedure then runs the
 * queued batch with the lock released, so tasks may post more.
 */
#include "win32_task_runner.h"

namespace corvanta::host::test_engine {
namespace {
constexpr wchar_t kClassName[] = L"CORVANTA_TEST_TASK_RUNNER";
constexpr UINT kWake = WM_APP + 0x200;
}  // namespace

Win32TaskRunner::Win32TaskRunner() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WndProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);  // fails harmlessly when already registered
  window_ = CreateWindowW(kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32TaskRunner::~Win32TaskRunner() {
  *alive_ = false;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32TaskRunner::PostTask(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // One wake serves all tasks queued before it is handled. If posting fails, the flag stays false
  // and the next PostTask tries again.
  if (!wake_posted_) wake_posted_ = PostMessageW(window_, kWake, 0, 0) != FALSE;
}

void Win32TaskRunner::RunPending() {
  // Tasks posted while these run wait for the next wake, so a task that
  // re-posts itself cannot starve the message loop.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Reset under the same lock as the swap, so a task posted afterwards gets a new wake.
    wake_posted_ = false;
    batch.swap(tasks_);
  }
  // This copy outlives the runner: if a task destroys it, the loop leaves without touching
  // members, dropping the rest of the batch.
  auto alive = alive_;
  while (!batch.empty()) {
    auto task = std::move(batch.front());
    batch.pop_front();
    task();
    if (!*alive) return;
  }
}

LRESULT CALLBACK Win32TaskRunner::WndProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
  if (message == kWake) {
    if (auto* that = reinterpret_cast<Win32TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      that->RunPending();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvanta::host::test_engine
