#include "tray_icon.h"

#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host {

#ifdef _WIN64
// The full current structure, so the shell reads every field we set.
static_assert(sizeof(NOTIFYICONDATAW) == 976);
#endif

TrayRequest TrayRequestFor(LPARAM callback_lparam) {
  switch (LOWORD(callback_lparam)) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return TrayRequest::kShowWindow;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      return TrayRequest::kShowMenu;
    default:
      return TrayRequest::kNone;
  }
}

bool TrayIcon::Add(HWND owner, HICON icon) {
  if (added_) return true;
  data_ = NOTIFYICONDATAW{};
  data_.cbSize = sizeof data_;
  data_.hWnd = owner;
  data_.uID = kTrayIconId;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kTrayCallbackMessage;
  data_.hIcon = icon;
  wcscpy_s(data_.szTip, L"Corvanta");
  added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
  return added_;
}

void TrayIcon::Remove() {
  if (!added_) return;
  Shell_NotifyIconW(NIM_DELETE, &data_);
  added_ = false;
}

void ShowTrayMenu(HWND owner, bool vpn_on) {
  os::UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const TrayMenuItem& item : BuildTrayMenu(vpn_on)) {
    if (item.separator()) {
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      std::wstring text = os::Utf8ToWide(item.text).value_or(std::wstring());
      AppendMenuW(menu.get(), MF_STRING, item.id, text.c_str());
    }
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without this the menu would not close when the user clicks elsewhere;
  // it holds while the window is hidden too.
  SetForegroundWindow(owner);
  // The choice arrives later as WM_COMMAND; the menu is destroyed on return.
  TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0,
                 owner, nullptr);
}

}  // namespace corvanta::host
