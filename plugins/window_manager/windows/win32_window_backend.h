#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "window_backend.h"

namespace corvanta::engine {
class PluginRegistrar;
}

namespace corvanta::plugins {

// The host's top-level window, found from the engine's view (a child of it
// once the host has embedded the view). Sizes are the client area, the part
// the app draws, in logical pixels (win32_displays.h): the frame around it
// is the system's and follows the monitor's DPI.
class Win32WindowBackend final : public WindowBackend {
 public:
  // Sets the immersive dark-mode attribute of a window; DWM by default.
  using DarkModeSetter = std::function<void(HWND window, bool dark)>;

  // Takes the view from the registrar and hooks the top-level window's
  // messages there (the size limits answer WM_GETMINMAXINFO). The registrar
  // must outlive the backend.
  explicit Win32WindowBackend(engine::PluginRegistrar* registrar,
                              DarkModeSetter set_dark_mode = nullptr);
  ~Win32WindowBackend() override;
  Win32WindowBackend(const Win32WindowBackend&) = delete;
  Win32WindowBackend& operator=(const Win32WindowBackend&) = delete;

  bool HasWindow() const override;
  void SetTitleBarStyle(TitleBarStyle style, bool buttons_visible) override;
  bool IsFullScreen() const override;
  void SetFullScreen(bool on) override;
  bool IsMaximized() const override;
  void Maximize() override;
  void Unmaximize() override;
  bool IsMinimized() const override;
  void Minimize() override;
  void Restore() override;
  double DevicePixelRatio() const override;
  void SetSize(double width, double height) override;
  void SetPosition(double x, double y) override;
  WindowBounds Bounds() const override;
  void SetMinimumSize(double width, double height) override;
  void SetMaximumSize(double width, double height) override;
  void Show() override;
  void Focus() override;

 private:
  struct LogicalSize {
    double width, height;
  };
  struct SavedPlacement {
    LONG_PTR style;
    WINDOWPLACEMENT placement;
  };

  HWND TopLevel() const;
  UINT Dpi() const;
  // The whole window's size for a client area of the given logical size.
  SIZE FrameSize(LogicalSize client, UINT dpi) const;
  void ApplyLimits();
  std::optional<intptr_t> OnMessage(HWND window, UINT message, LPARAM lparam) const;

  engine::PluginRegistrar* registrar_;
  HWND view_;
  DarkModeSetter set_dark_mode_;
  int delegate_id_ = 0;
  std::optional<LogicalSize> minimum_;
  std::optional<LogicalSize> maximum_;
  std::optional<SavedPlacement> before_full_screen_;
};

// True when the user's apps use the dark theme ("AppsUseLightTheme" is 0);
// false when it is anything else or cannot be read.
bool UserPrefersDarkApps();

}  // namespace corvanta::plugins
