#pragma once

namespace corvanta::plugins {

enum class TitleBarStyle { kNormal, kHidden };

struct WindowBounds {
  double x = 0, y = 0, width = 0, height = 0;
};

// What the window-management channel does to the engine's window, in
// logical pixels. The platform's backend talks to its window system; the
// channel handler decides everything else (argument checks, units).
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // False while the engine has no window.
  virtual bool HasWindow() const = 0;
  virtual void SetTitleBarStyle(TitleBarStyle style, bool buttons_visible) = 0;
  virtual bool IsFullScreen() const = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsMaximized() const = 0;
  virtual void Maximize() = 0;
  virtual void Unmaximize() = 0;
  virtual bool IsMinimized() const = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual double DevicePixelRatio() const = 0;
  virtual void SetSize(double width, double height) = 0;
  virtual void SetPosition(double x, double y) = 0;
  virtual WindowBounds Bounds() const = 0;
  virtual void SetMinimumSize(double width, double height) = 0;
  virtual void SetMaximumSize(double width, double height) = 0;
  // Restores a minimised window first, then shows and activates it.
  virtual void Show() = 0;
  virtual void Focus() = 0;
};

}  // namespace corvanta::plugins
