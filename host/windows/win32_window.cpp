/*
 * Ties one top-level window to one C++ object and routes its messages there. Create() passes the
 * object to CreateWindowW, WndProc stores it in the window's user data at WM_NCCREATE, and later
 * messages go through that pointer to the virtual MessageHandler. The window class is shared: the
 * first Create() registers it, and a count of live objects decides when Destroy() unregisters it.
 * The count and the registration flag are not synchronised, so these objects belong on a single
 * thread.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "corvanta/os/win32_handles.h"

namespace corvanta::host {
namespace {

constexpr wchar_t kWindowClassName[] = L"CORVANTA_HOST_WINDOW";
constexpr int kAppIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Live Win32Window objects; the class is unregistered when the last goes.
int g_active_window_count = 0;

// Per-monitor V1 windows need this for a scaled title bar; the function
// exists only on Windows 10 1607 and later, so it is looked up at run time.
void EnableNonClientDpiScalingIfAvailable(HWND window) {
  // User32 is already loaded in a process that has windows, so this only adds a reference, which
  // the owner drops on return.
  os::UniqueModule user32(LoadLibraryA("User32.dll"));
  if (!user32) return;
  using Function = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (enable) enable(window);
}

}  // namespace

// Keeps the registration and its flag together. It is a friend of Win32Window because it needs the
// private WndProc.
class WindowClassRegistrar {
 public:
  static const wchar_t* GetWindowClass() {
    if (!registered_) {
      WNDCLASSW window_class{};
      window_class.style = CS_HREDRAW | CS_VREDRAW;
      window_class.lpfnWndProc = Win32Window::WndProc;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIconResource));
      window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      window_class.lpszClassName = kWindowClassName;
      RegisterClassW(&window_class);
      registered_ = true;
    }
    return kWindowClassName;
  }

  static void UnregisterWindowClass() {
    UnregisterClassW(kWindowClassName, nullptr);
    registered_ = false;
  }

 private:
  static inline bool registered_ = false;
};

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  // Lowered before Destroy(), so that the last object sees 0 there and unregisters the class. The
  // subclass part is already gone, so virtual calls made from here reach only this class's
  // versions; a subclass whose OnDestroy() must run has to call Destroy() earlier.
  --g_active_window_count;
  Destroy();
}

const wchar_t* Win32Window::ClassName() { return kWindowClassName; }

UINT Win32Window::MonitorDpi(HMONITOR monitor) {
  // GetDpiForMonitor lives in shcore.dll from Windows 8.1 on.
  os::UniqueModule shcore(LoadLibraryA("Shcore.dll"));
  if (shcore && monitor) {
    using Function = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get_dpi = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get_dpi && SUCCEEDED(get_dpi(monitor, /*MDT_EFFECTIVE_DPI=*/0, &x, &y)) && x > 0) {
      return x;
    }
  }
  // Reached when GetDpiForMonitor is absent or fails, or when monitor is null. The last resort,
  // 96, means no scaling.
  os::UniqueScreenDc screen(GetDC(nullptr));
  int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  // This object has been counted since its constructor, so the count is not 0 here and the class
  // stays registered when Create() is called again.
  Destroy();
  const wchar_t* window_class = WindowClassRegistrar::GetWindowClass();

  POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  // A monitor at 150 % reports 144, so scale is 1.5 and a logical width of 1280 becomes 1920
  // pixels.
  double scale = MonitorDpi(monitor) / 96.0;

  // WndProc already runs during this call and sets window_handle_, so messages sent while the
  // window is being created find the handle in place.
  HWND window =
      CreateWindowW(window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                    Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                    nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  UpdateTheme(window);
  return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::Destroy() {
  // With a live window this runs twice: here with window_handle_ still set, then from WM_DESTROY,
  // which DestroyWindow sends before returning, with the handle already null. Overrides must cope
  // with both.
  OnDestroy();
  if (window_handle_) {
    DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (g_active_window_count == 0) WindowClassRegistrar::UnregisterWindowClass();
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
  // This message goes on to DefWindowProcW, whose result lets creation continue. Messages that
  // arrive earlier, such as WM_GETMINMAXINFO, find no stored pointer and get the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    EnableNonClientDpiScalingIfAvailable(window);
    static_cast<Win32Window*>(create->lpCreateParams)->window_handle_ = window;
  } else if (Win32Window* that = GetThisFromHandle(window)) {
    return that->MessageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first, so that a later Destroy() does not destroy the window again when the user
      // or the system closed it.
      window_handle_ = nullptr;
      OnDestroy();
      if (quit_on_close_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // Windows supplies a rectangle already scaled for the new DPI. The resulting size change
      // sends WM_SIZE, which refits the child.
      auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT rect = GetClientArea();
      if (child_content_) {
        MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (child_content_) SetFocus(child_content_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::SetChildContent(HWND content) {
  child_content_ = content;
  // The engine creates its view as a top-level window; as a child it must
  // also carry the child style, or it would keep its own frame and focus.
  LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  SetWindowLongPtrW(content, GWL_STYLE,
                    (style & ~WS_POPUP & ~WS_OVERLAPPEDWINDOW) | WS_CHILD | WS_VISIBLE);
  SetParent(content, window_handle_);
  RECT frame = GetClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
             TRUE);
  SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() const {
  RECT frame{};
  GetClientRect(window_handle_, &frame);
  return frame;
}

Win32Window* Win32Window::GetThisFromHandle(HWND window) noexcept {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::UpdateTheme(HWND window) {
  DWORD light = 1;
  DWORD size = sizeof light;
  // A missing value, or one that is not a DWORD, leaves the title bar as it is; 0 means dark and
  // any other number light.
  if (RegGetValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                   &light, &size) != ERROR_SUCCESS) {
    return;
  }
  BOOL dark = light == 0;
  DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof dark);
}

}  // namespace corvanta::host
