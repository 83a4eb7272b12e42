#pragma once

#include <windows.h>

#include <string>

namespace corvanta::host {

// A plain top-level window with per-monitor DPI handling and a title bar that
// follows the system's light or dark setting. Subclasses hook in through
// MessageHandler, OnCreate and OnDestroy.
class Win32Window {
 public:
  struct Point {
    unsigned int x;
    unsigned int y;
  };
  struct Size {
    unsigned int width;
    unsigned int height;
  };

  Win32Window();
  virtual ~Win32Window();

  // Tears down any previous window, then creates a hidden one at origin with
  // size, both in logical pixels scaled by the DPI of the monitor nearest to
  // origin. Returns false when the window cannot be created, else OnCreate().
  bool Create(const std::wstring& title, const Point& origin, const Size& size);
  // Shows the window in its normal state; returns whether it was visible.
  bool Show();
  // Runs OnDestroy, destroys the window if it still exists, and unregisters
  // the window class when no Win32Window is alive.
  void Destroy();

  // Makes content a child of this window that fills the client area and has
  // the keyboard focus; later resizes follow the client area.
  void SetChildContent(HWND content);
  HWND GetHandle() const { return window_handle_; }
  RECT GetClientArea() const;
  // When set, destroying the window posts the quit message with code 0.
  void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }

  // The window class's fixed name, for finding the window from outside.
  static const wchar_t* ClassName();
  // DPI of a monitor (96 at 100 %): the effective DPI where the system has a
  // per-monitor value, else the screen's logical DPI.
  static UINT MonitorDpi(HMONITOR monitor);
  // logical x dpi / 96, truncated.
  static int Scale(unsigned int logical, double scale) { return static_cast<int>(logical * scale); }

 protected:
  virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  // Called after the window exists; returning false fails Create().
  virtual bool OnCreate();
  // Called when the window is being destroyed; may run more than once.
  virtual void OnDestroy();

 private:
  friend class WindowClassRegistrar;

  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* GetThisFromHandle(HWND window) noexcept;
  // Dark title bar when the user's apps use the dark theme.
  static void UpdateTheme(HWND window);

  bool quit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

}  // namespace corvanta::host
