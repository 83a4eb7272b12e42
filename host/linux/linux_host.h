#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

#include "corvanta/engine/view_controller.h"
#include "corvanta/host/device_channel.h"
#include "corvanta/host/host_channels.h"
#include "corvanta/host/native_log.h"
#include "corvanta/host/tray_menu.h"

class QMenu;
class QSystemTrayIcon;

namespace corvanta::host {

// What LinuxHost uses beyond Qt; main wires the real ones, tests their own.
// Everything here outlives the host.
struct LinuxHostDependencies {
  engine::ViewControllerFactory create_view_controller;
  std::function<void(engine::ViewController&)> register_plugins;  // may be empty
  NativeLog* log = nullptr;
  DeviceIdentity* identity = nullptr;
  OtherVpnDisconnector* disconnector = nullptr;
};

// The host program on Linux, with the Windows host's contract: one window
// that appears only once the app has drawn its first frame and only hides
// when closed, a tray icon with the same menu, and the two host channels.
// Exit from the tray ends the Qt event loop with code 0.
class LinuxHost : public QObject, private TrayCommandTarget {
  Q_OBJECT

 public:
  explicit LinuxHost(engine::EngineProject project, LinuxHostDependencies dependencies);
  ~LinuxHost() override;

  // Creates the engine's window (kept off the screen until the first frame),
  // the channels and the tray icon. False when the engine's view cannot be
  // made.
  bool Start();

  bool vpn_on() const { return vpnOn_; }
  bool exit_requested() const { return exitRequested_; }
  bool tray_icon_added() const { return trayIconAdded_; }
  // True once the first frame was drawn and until the window is closed.
  bool window_shown() const;
  QWindow* window() const { return window_; }
  QSystemTrayIcon* tray_icon() const { return tray_icon_.get(); }
  QMenu* tray_menu() const { return tray_menu_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // TrayCommandTarget
  void RaiseMainWindow() override;
  void ExitApplication() override;
  engine::MethodChannel* menu_bar_channel() override;
  NativeLog& native_log() override;

  void AddTrayIcon();
  void RebuildTrayMenu();
  void TearDown();

  engine::EngineProject project_;
  LinuxHostDependencies dependencies_;
  std::unique_ptr<engine::ViewController> view_controller_;
  QPointer<QWindow> window_;
  std::unique_ptr<HostChannels> channels_;
  std::unique_ptr<QMenu> tray_menu_;
  std::unique_ptr<QSystemTrayIcon> tray_icon_;
  bool first_frame_drawn_ = false;
  bool trayIconAdded_ = false;
  bool vpnOn_ = false;
  bool exitRequested_ = false;
};

}  // namespace corvanta::host
