#include "linux_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include "corvanta/plugins/window_manager.h"

namespace corvanta::host {

// The app fixes its own size through the window-management plug-in; until
// then the window has the app's size.
constexpr int kInitialWidth = 390;
constexpr int kInitialHeight = 844;

LinuxHost::LinuxHost(engine::EngineProject project, LinuxHostDependencies dependencies)
    : project_(std::move(project)), dependencies_(std::move(dependencies)) {}

LinuxHost::~LinuxHost() { TearDown(); }

bool LinuxHost::Start() {
  NativeLog& log = *dependencies_.log;
  log.Write("LinuxHost::Start: creating the main window");
  view_controller_ = dependencies_.create_view_controller(kInitialWidth, kInitialHeight, project_);
  if (!view_controller_ || !view_controller_->valid() || !view_controller_->view_window()) {
    log.Write("LinuxHost::Start: engine view controller failed to initialize");
    view_controller_.reset();
    return false;
  }
  window_ = static_cast<QWindow*>(view_controller_->view_window());
  window_->setTitle(QStringLiteral("Corvanta"));
  window_->setIcon(QIcon(QStringLiteral(":/corvanta/host/corvanta.png")));
  window_->installEventFilter(this);

  if (dependencies_.register_plugins) dependencies_.register_plugins(*view_controller_);

  channels_ = std::make_unique<HostChannels>(view_controller_->messenger(), *dependencies_.identity,
                                             *dependencies_.disconnector, log, vpnOn_);

  AddTrayIcon();

  // Qt Quick draws only into a mapped, exposed window, and a window mapped in
  // place shows its empty inside until the first frame (made transparent
  // instead, it needs a compositor and still takes clicks). So the first
  // frame is drawn with the window mapped beside the screens, ignoring input,
  // and that frame moves it into place: centred on the primary screen unless
  // the app asked for a position meanwhile (the window-management plug-in
  // keeps such a request in the pending-position property).
  const QScreen* screen = QGuiApplication::primaryScreen();
  QPoint place;
  QPoint away(-10000, 0);
  if (screen) {
    place =
        screen->availableGeometry().center() - QPoint(window_->width() / 2, window_->height() / 2);
    const QRect desktop = screen->virtualGeometry();
    away = QPoint(desktop.left() - window_->width() - 64, desktop.top());
  }
  window_->setProperty(plugins::kPendingPositionProperty, place);
  window_->setFlag(Qt::WindowTransparentForInput, true);
  window_->setPosition(away);
  view_controller_->SetNextFrameCallback([this] {
    first_frame_drawn_ = true;
    if (!window_) return;
    const QPoint target = window_->property(plugins::kPendingPositionProperty).toPoint();
    window_->setProperty(plugins::kPendingPositionProperty, QVariant());
    window_->setFlag(Qt::WindowTransparentForInput, false);
    window_->setPosition(target);
  });
  window_->show();
  view_controller_->ForceRedraw();

  log.Write("LinuxHost::Start: main window created");
  return true;
}

bool LinuxHost::window_shown() const {
  return window_ && first_frame_drawn_ && window_->isVisible();
}

void LinuxHost::AddTrayIcon() {
  tray_menu_ = std::make_unique<QMenu>();
  // Built anew each time it opens, from the state the app last pushed.
  connect(tray_menu_.get(), &QMenu::aboutToShow, this, &LinuxHost::RebuildTrayMenu);
  RebuildTrayMenu();
  tray_icon_ =
      std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/corvanta/host/corvanta.png")));
  tray_icon_->setToolTip(QStringLiteral("Corvanta"));
  tray_icon_->setContextMenu(tray_menu_.get());
  connect(tray_icon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
              ShowMainWindow(*this);
            }
          });
  tray_icon_->show();
  // Without a tray the program still runs; the window still hides on close.
  trayIconAdded_ = QSystemTrayIcon::isSystemTrayAvailable();
}

void LinuxHost::RebuildTrayMenu() {
  tray_menu_->clear();
  for (const TrayMenuItem& item : BuildTrayMenu(vpnOn_)) {
    if (item.separator()) {
      tray_menu_->addSeparator();
      continue;
    }
    QAction* action = tray_menu_->addAction(QString::fromStdString(item.text));
    action->setData(item.id);
    // Queued: the menu closes first, and Exit may destroy it.
    connect(
        action, &QAction::triggered, this, [this, id = item.id] { HandleTrayCommand(id, *this); },
        Qt::QueuedConnection);
  }
}

bool LinuxHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && !exitRequested_) {
    // Closing only hides: the engine, the tray icon and the tunnel stay.
    event->ignore();
    window_->hide();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

engine::MethodChannel* LinuxHost::menu_bar_channel() {
  return channels_ ? channels_->menu_bar_channel() : nullptr;
}

NativeLog& LinuxHost::native_log() { return *dependencies_.log; }

void LinuxHost::RaiseMainWindow() {
  if (!window_) return;
  window_->showNormal();
  window_->raise();
  window_->requestActivate();
}

void LinuxHost::ExitApplication() {
  exitRequested_ = true;
  TearDown();
  QCoreApplication::exit(0);
}

void LinuxHost::TearDown() {
  if (tray_icon_) {
    tray_icon_->hide();
    tray_icon_.reset();
    trayIconAdded_ = false;
  }
  tray_menu_.reset();
  channels_.reset();
  if (window_) window_->removeEventFilter(this);
  // Destroys the window and shuts the engine and the app down.
  view_controller_.reset();
}

}  // namespace corvanta::host
