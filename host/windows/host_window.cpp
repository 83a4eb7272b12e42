/*
 * Ties the main window to the engine's view, the host channels and the tray icon. OnCreate builds
 * them in order and leaves the window hidden until the first frame; OnDestroy takes them down
 * again. In between, MessageHandler offers messages to the engine first, then handles closing,
 * font changes and the tray. vpnOn_ is handed to the channels and read when the tray menu opens,
 * and exitRequested_ decides whether closing hides the window or goes on to the base class.
 */
#include "host_window.h"

namespace corvanta::host {

HostWindow::HostWindow(const engine::EngineProject& project, HostDependencies dependencies)
    : project_(project), dependencies_(std::move(dependencies)) {}

HostWindow::~HostWindow() {
  // While this object is whole: the window's last messages still reach our
  // handler, which must not see a half-destroyed engine.
  Destroy();
}

bool HostWindow::OnCreate() {
  NativeLog& log = *dependencies_.log;
  log.Write("HostWindow::OnCreate started");
  if (!Win32Window::OnCreate()) {
    log.Write("Win32Window::OnCreate failed");
    return false;
  }

  RECT frame = GetClientArea();
  view_controller_ = dependencies_.create_view_controller(frame.right - frame.left,
                                                          frame.bottom - frame.top, project_);
  if (!view_controller_ || !view_controller_->valid() || !view_controller_->view_window()) {
    log.Write("HostWindow::OnCreate: engine view controller failed to initialize");
    return false;
  }
  if (dependencies_.register_plugins) dependencies_.register_plugins(*view_controller_);
  SetChildContent(static_cast<HWND>(view_controller_->view_window()));

  // Needs the view's messenger, so it can come only after the view has passed its checks.
  channels_ = std::make_unique<HostChannels>(view_controller_->messenger(), *dependencies_.identity,
                                             *dependencies_.disconnector, log, vpnOn_);

  if (!tray_icon_.added()) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    tray_icon_.Add(GetHandle(), icon);
  }

  // Shown only once the app has drawn, so the user never sees an empty frame.
  view_controller_->SetNextFrameCallback([this] { Show(); });
  // Asked for after the callback is set, so that the frame it brings on can show the window.
  view_controller_->ForceRedraw();

  log.Write("HostWindow::OnCreate succeeded");
  return true;
}

void HostWindow::OnDestroy() {
  tray_icon_.Remove();
  // The channels were built on the view's messenger, so they go before the view controller.
  channels_.reset();
  // Shuts the engine and the plug-ins down.
  view_controller_.reset();
}

LRESULT HostWindow::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  // The pointer is null before OnCreate has made the view and after OnDestroy, and messages arrive
  // at those times too. A result from the engine ends the handling here, so the cases below see
  // only what it left.
  if (view_controller_) {
    if (auto result = view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  switch (message) {
    case WM_CLOSE:
      // Closing only hides: the engine, the tray icon and the tunnel stay.
      if (!exitRequested_) {
        ShowWindow(window, SW_HIDE);
        return 0;
      }
      // Once exit was requested, the base class handles the close.
      break;
    case WM_FONTCHANGE:
      if (view_controller_) view_controller_->ReloadSystemFonts();
      // Leaves the switch without returning, so the base class sees the font change as well.
      break;
    case WM_COMMAND:
      HandleTrayCommand(LOWORD(wparam), *this);
      return 0;
    case kTrayCallbackMessage:
      switch (TrayRequestFor(lparam)) {
        case TrayRequest::kShowWindow:
          ShowMainWindow(*this);
          return 0;
        case TrayRequest::kShowMenu:
          ShowTrayMenu(window, vpnOn_);
          return 0;
        case TrayRequest::kNone:
          break;
      }
      break;
  }
  return Win32Window::MessageHandler(window, message, wparam, lparam);
}

engine::MethodChannel* HostWindow::menu_bar_channel() {
  return channels_ ? channels_->menu_bar_channel() : nullptr;
}

NativeLog& HostWindow::native_log() { return *dependencies_.log; }

void HostWindow::RaiseMainWindow() {
  HWND window = GetHandle();
  // Closing may have hidden the window, so it is shown before it is brought to the front.
  ShowWindow(window, SW_SHOWNORMAL);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

void HostWindow::ExitApplication() {
  exitRequested_ = true;
  // DestroyWindow sends WM_DESTROY, not WM_CLOSE, so exit does not pass through the branch that
  // hides the window.
  DestroyWindow(GetHandle());
}

}  // namespace corvanta::host
