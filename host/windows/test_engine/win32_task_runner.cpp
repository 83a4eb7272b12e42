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
  tasks_.push_back(std::move(task));
  if (!wake_posted_) wake_posted_ = PostMessageW(window_, kWake, 0, 0) != FALSE;
}

void Win32TaskRunner::RunPending() {
  wake_posted_ = false;
  // Tasks posted while these run wait for the next wake, so a task that
  // re-posts itself cannot starve the message loop.
  auto alive = alive_;
  size_t count = tasks_.size();
  while (count-- > 0 && !tasks_.empty()) {
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    if (!*alive) return;
  }
  if (!tasks_.empty() && !wake_posted_) {
    wake_posted_ = PostMessageW(window_, kWake, 0, 0) != FALSE;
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
