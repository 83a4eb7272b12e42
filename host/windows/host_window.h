#pragma once

#include <functional>
#include <memory>

#include "corvanta/engine/view_controller.h"
#include "corvanta/host/device_channel.h"
#include "corvanta/host/host_channels.h"
#include "corvanta/host/native_log.h"
#include "corvanta/host/tray_menu.h"
#include "tray_icon.h"
#include "win32_window.h"

namespace corvanta::host {

// What HostWindow uses beyond the window system; wWinMain wires the real
// ones, tests their own. Everything here outlives the window.
struct HostDependencies {
  engine::ViewControllerFactory create_view_controller;
  // Registers the plug-ins with the engine; may be empty.
  std::function<void(engine::ViewController&)> register_plugins;
  NativeLog* log = nullptr;
  DeviceIdentity* identity = nullptr;
  OtherVpnDisconnector* disconnector = nullptr;
};

// The main window: hosts the engine's view, owns the engine, both host
// channels and the tray icon. Closing it only hides it; the tray's Exit
// destroys it.
class HostWindow : public Win32Window, private TrayCommandTarget {
 public:
  HostWindow(const engine::EngineProject& project, HostDependencies dependencies);
  ~HostWindow() override;

  bool vpn_on() const { return vpnOn_; }
  bool exit_requested() const { return exitRequested_; }
  bool tray_icon_added() const { return tray_icon_.added(); }
  engine::ViewController* view_controller() const { return view_controller_.get(); }

 protected:
  LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  // TrayCommandTarget
  void RaiseMainWindow() override;
  void ExitApplication() override;
  engine::MethodChannel* menu_bar_channel() override;
  NativeLog& native_log() override;

  engine::EngineProject project_;
  HostDependencies dependencies_;
  std::unique_ptr<engine::ViewController> view_controller_;
  std::unique_ptr<HostChannels> channels_;
  TrayIcon tray_icon_;
  bool vpnOn_ = false;
  bool exitRequested_ = false;
};

}  // namespace corvanta::host
