#pragma once

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <vector>

#include "corvanta/host/tray_menu.h"

namespace corvanta::host {

// The tray icon's callback message. With no icon version set, its lParam is
// the mouse or keyboard message that happened on the icon.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

// What a click on the icon asks for.
enum class TrayRequest { kNone, kShowWindow, kShowMenu };
TrayRequest TrayRequestFor(LPARAM callback_lparam);

// The notification-area icon: added once, removed on Remove() or when the
// owner goes. It never changes its tip or image.
class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Asks the shell to add the icon with the tip "Corvanta"; returns whether
  // the shell accepted it.
  bool Add(HWND owner, HICON icon);
  void Remove();
  bool added() const { return added_; }

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

// Builds the popup menu for vpn_on, tracks it at the cursor with owner as the
// window that receives the chosen WM_COMMAND, and destroys it. Does nothing
// when the menu cannot be created.
void ShowTrayMenu(HWND owner, bool vpn_on);

}  // namespace corvanta::host
