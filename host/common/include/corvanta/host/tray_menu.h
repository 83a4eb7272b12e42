#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvanta/engine/method_channel.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host {

// Tray menu command ids; they travel as the low 16 bits of WM_COMMAND's
// wParam on Windows.
enum TrayCommandId : uint16_t {
  kTrayOpen = 2001,
  kTrayTurnOn = 2002,
  kTrayTurnOff = 2003,
  kTrayExit = 2004,
};

struct TrayMenuItem {
  uint16_t id = 0;  // 0 for a separator
  std::string text;

  bool separator() const { return id == 0; }
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// "Open Corvanta", separator, "Turn Corvanta on" or "Turn Corvanta off"
// (by vpn_on), separator, "Exit". The texts are English on purpose.
std::vector<TrayMenuItem> BuildTrayMenu(bool vpn_on);

// What the tray's commands act on: the platform's main window and channel.
class TrayCommandTarget {
 public:
  virtual ~TrayCommandTarget() = default;
  // Show in the normal state, restore from minimised, bring to the front.
  virtual void RaiseMainWindow() = 0;
  // Sets exitRequested and destroys the main window, which ends the program.
  virtual void ExitApplication() = 0;
  // Null before the channel is created and after it is released.
  virtual engine::MethodChannel* menu_bar_channel() = 0;
  virtual NativeLog& native_log() = 0;
};

// Raises the window and then tells the app with "windowBecameVisible",
// whether or not the window was visible already.
void ShowMainWindow(TrayCommandTarget& target);

// Open, turn on, turn off or exit; unknown ids do nothing. Never waits for
// the app: the menu reflects a new VPN state only once the app pushes it.
void HandleTrayCommand(uint16_t id, TrayCommandTarget& target);

}  // namespace corvanta::host
