#include "corvanta/host/tray_menu.h"

#include "corvanta/channels/menu_bar.h"
#include "corvanta/host/menu_bar_channel.h"

namespace corvanta::host {

namespace menu_bar = channels::menu_bar;

std::vector<TrayMenuItem> BuildTrayMenu(bool vpn_on) {
  return {
      {kTrayOpen, "Open Corvanta"},
      {},
      vpn_on ? TrayMenuItem{kTrayTurnOff, "Turn Corvanta off"}
             : TrayMenuItem{kTrayTurnOn, "Turn Corvanta on"},
      {},
      {kTrayExit, "Exit"},
  };
}

void ShowMainWindow(TrayCommandTarget& target) {
  target.RaiseMainWindow();
  NotifyApp(target.menu_bar_channel(), menu_bar::kWindowBecameVisible);
}

void HandleTrayCommand(uint16_t id, TrayCommandTarget& target) {
  switch (id) {
    case kTrayOpen:
      ShowMainWindow(target);
      break;
    case kTrayTurnOn:
      NotifyApp(target.menu_bar_channel(), menu_bar::kMenuBarConnect);
      break;
    case kTrayTurnOff:
      NotifyApp(target.menu_bar_channel(), menu_bar::kMenuBarDisconnect);
      break;
    case kTrayExit:
      target.native_log().Write("ExitApplication requested");
      target.ExitApplication();
      break;
    default:
      break;
  }
}

}  // namespace corvanta::host
