#include "win32_window_backend.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/window_manager.h"
#include "win32_displays.h"
#include "window_manager_channel.h"

namespace corvanta::plugins {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr LONG_PTR kButtons = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

void SetDarkModeWithDwm(HWND window, bool dark) {
  BOOL value = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &value, sizeof value);
}

LONG Physical(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / 96.0));
}

constexpr UINT kQuietly = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

}  // namespace

bool UserPrefersDarkApps() {
  DWORD light = 1;
  DWORD size = sizeof light;
  return RegGetValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                      &light, &size) == ERROR_SUCCESS &&
         light == 0;
}

Win32WindowBackend::Win32WindowBackend(engine::PluginRegistrar* registrar,
                                       DarkModeSetter set_dark_mode)
    : registrar_(registrar),
      view_(static_cast<HWND>(registrar->view())),
      set_dark_mode_(set_dark_mode ? std::move(set_dark_mode) : SetDarkModeWithDwm) {
  delegate_id_ = registrar_->RegisterTopLevelWindowProcDelegate(
      [this](void* window, uint32_t message, uintptr_t, intptr_t lparam) {
        return OnMessage(static_cast<HWND>(window), message, lparam);
      });
}

Win32WindowBackend::~Win32WindowBackend() {
  registrar_->UnregisterTopLevelWindowProcDelegate(delegate_id_);
}

bool Win32WindowBackend::HasWindow() const { return view_ && IsWindow(view_); }

// The host makes the view its child right after registering the plug-ins, so
// the window is looked up on every call rather than kept.
HWND Win32WindowBackend::TopLevel() const {
  return HasWindow() ? GetAncestor(view_, GA_ROOT) : nullptr;
}

UINT Win32WindowBackend::Dpi() const {
  HWND window = TopLevel();
  UINT dpi = window ? GetDpiForWindow(window) : 0;
  return dpi > 0 ? dpi : DisplayDpi(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY));
}

SIZE Win32WindowBackend::FrameSize(LogicalSize client, UINT dpi) const {
  HWND window = TopLevel();
  RECT frame{0, 0, Physical(client.width, dpi), Physical(client.height, dpi)};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

std::optional<intptr_t> Win32WindowBackend::OnMessage(HWND window, UINT message,
                                                      LPARAM lparam) const {
  // A full-screen window covers its monitor whatever the limits say.
  if (message != WM_GETMINMAXINFO || window != TopLevel() || before_full_screen_) {
    return std::nullopt;
  }
  if (!minimum_ && !maximum_) return std::nullopt;
  auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
  UINT dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = Dpi();
  if (minimum_) {
    SIZE s = FrameSize(*minimum_, dpi);
    info->ptMinTrackSize = {s.cx, s.cy};
  }
  if (maximum_) {
    SIZE s = FrameSize(*maximum_, dpi);
    info->ptMaxTrackSize = {s.cx, s.cy};
    info->ptMaxSize = {std::min(info->ptMaxSize.x, s.cx), std::min(info->ptMaxSize.y, s.cy)};
  }
  return 0;
}

void Win32WindowBackend::SetTitleBarStyle(TitleBarStyle style, bool buttons_visible) {
  HWND window = TopLevel();
  LONG_PTR bits = GetWindowLongPtrW(window, GWL_STYLE);
  if (style == TitleBarStyle::kHidden) {
    bits &= ~(WS_CAPTION | kButtons);
  } else {
    bits |= WS_CAPTION;
    bits = buttons_visible ? (bits | kButtons) : (bits & ~kButtons);
  }
  SetWindowLongPtrW(window, GWL_STYLE, bits);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, kQuietly | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  set_dark_mode_(window, UserPrefersDarkApps());
}

bool Win32WindowBackend::IsFullScreen() const { return before_full_screen_.has_value(); }

void Win32WindowBackend::SetFullScreen(bool on) {
  HWND window = TopLevel();
  if (on == IsFullScreen()) return;
  if (on) {
    SavedPlacement saved{GetWindowLongPtrW(window, GWL_STYLE), {}};
    saved.placement.length = sizeof saved.placement;
    GetWindowPlacement(window, &saved.placement);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    before_full_screen_ = saved;
    if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
    SetWindowLongPtrW(window, GWL_STYLE, saved.style & ~WS_OVERLAPPEDWINDOW);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 kQuietly | SWP_FRAMECHANGED);
  } else {
    SavedPlacement saved = *before_full_screen_;
    before_full_screen_.reset();
    SetWindowLongPtrW(window, GWL_STYLE, saved.style);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 kQuietly | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    // Hidden stays hidden: the placement's show command would show it.
    if (!IsWindowVisible(window)) saved.placement.showCmd = SW_HIDE;
    SetWindowPlacement(window, &saved.placement);
  }
}

bool Win32WindowBackend::IsMaximized() const { return IsZoomed(TopLevel()) != FALSE; }
void Win32WindowBackend::Maximize() { ShowWindow(TopLevel(), SW_MAXIMIZE); }
void Win32WindowBackend::Unmaximize() {
  if (IsMaximized()) ShowWindow(TopLevel(), SW_RESTORE);
}
bool Win32WindowBackend::IsMinimized() const { return IsIconic(TopLevel()) != FALSE; }
void Win32WindowBackend::Minimize() { ShowWindow(TopLevel(), SW_MINIMIZE); }
void Win32WindowBackend::Restore() {
  if (IsMinimized() || IsMaximized()) ShowWindow(TopLevel(), SW_RESTORE);
}

double Win32WindowBackend::DevicePixelRatio() const { return Dpi() / 96.0; }

void Win32WindowBackend::SetSize(double width, double height) {
  SIZE frame = FrameSize({width, height}, Dpi());
  SetWindowPos(TopLevel(), nullptr, 0, 0, frame.cx, frame.cy, kQuietly | SWP_NOMOVE);
}

void Win32WindowBackend::SetPosition(double x, double y) {
  HWND window = TopLevel();
  POINT target = ToPhysical({x, y}, EnumerateDisplays());
  // The position is the client area's; the frame sits around it.
  RECT frame{};
  GetWindowRect(window, &frame);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  SetWindowPos(window, nullptr, target.x - (client.x - frame.left),
               target.y - (client.y - frame.top), 0, 0, kQuietly | SWP_NOSIZE);
}

WindowBounds Win32WindowBackend::Bounds() const {
  HWND window = TopLevel();
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  ScreenPoint logical = ToLogical(origin, EnumerateDisplays());
  double scale = DevicePixelRatio();
  return {logical.x, logical.y, client.right / scale, client.bottom / scale};
}

void Win32WindowBackend::SetMinimumSize(double width, double height) {
  minimum_ = LogicalSize{width, height};
  ApplyLimits();
}

void Win32WindowBackend::SetMaximumSize(double width, double height) {
  maximum_ = LogicalSize{width, height};
  ApplyLimits();
}

void Win32WindowBackend::ApplyLimits() {
  HWND window = TopLevel();
  if (IsIconic(window) || IsZoomed(window) || before_full_screen_) return;
  // Resizing to the current size lets the system apply the new limits now
  // (through WM_GETMINMAXINFO).
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               kQuietly | SWP_NOMOVE);
}

void Win32WindowBackend::Show() {
  HWND window = TopLevel();
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  Focus();
}

void Win32WindowBackend::Focus() {
  HWND window = TopLevel();
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

}  // namespace corvanta::plugins

void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  registrar->AddPlugin(
      std::make_unique<
          engine::BackendPlugin<plugins::Win32WindowBackend, plugins::WindowManagerChannel>>(
          registrar->messenger(), registrar));
}
