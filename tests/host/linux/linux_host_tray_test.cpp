// The Linux host in this process, on a real X server (the ui lane's Xvfb)
// with Debian's trayer as the system tray, driven by xdotool clicks.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWindow>
#include <atomic>

#include "channel_harness.h"
#include "corvanta/engine/qt_view_controller.h"
#include "corvanta/host/host_plugins.h"
#include "corvanta/host/menu_bar_channel.h"
#include "corvanta/host/plugins.h"
#include "corvanta/plugins/window_manager.h"
#include "fake_identity_platform.h"
#include "linux_host.h"

namespace corvanta::host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The host lives in this process, so waiting has to run the Qt event loop; sleeping alone would
// leave clicks, channel answers and frames undelivered. The condition is tested first, so one that
// already holds returns true without handling any events.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

void Xdotool(const QStringList& arguments) {
  // Blocks until xdotool has exited. The click it made is handled only when a later WaitFor runs
  // the event loop.
  QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// A plain copy of one menu action, with id 0 and no text for a separator, so whole menus can be
// compared as vectors.
struct Item {
  int id;
  std::string text;
  bool operator==(const Item&) const = default;
};
// GoogleTest finds this by name and prints an item as "2001:Open Corvanta" when a comparison
// fails.
void PrintTo(const Item& item, std::ostream* os) { *os << item.id << ":" << item.text; }

// Gives a fixed answer, so the channel can be tested without running any command on the machine.
class FixedDisconnector final : public OtherVpnDisconnector {
 public:
  bool DisconnectOtherVpns() override { return true; }
};

class LinuxHostTrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives; locals
    // would be gone when this function returns.
    static int argc = 1;
    static char name[] = "host_linux_tray_test";
    static char* argv[] = {name, nullptr};
    // A real X display with the XEmbed tray, never a desktop's D-Bus watcher.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Must come after both variables are set, since Qt picks its platform plug-in while the
    // application object is built. A process can have only one such object, so the whole suite
    // shares it.
    app_ = new QApplication(argc, argv);
    // One test closes the main window and then carries on, so a closed window must not count as
    // the end of the application.
    QApplication::setQuitOnLastWindowClosed(false);
    trayer_ = new QProcess;
    trayer_->start(QStringLiteral("trayer"),
                   {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                    "120", "--height", "32", "--transparent", "false", "--expand", "false"});
    trayer_->waitForStarted(5000);
  }
  static void TearDownTestSuite() {
    // The tray process is stopped and waited for before its QProcess is deleted, and the
    // application goes last because the other Qt objects depend on it.
    trayer_->kill();
    trayer_->waitForFinished(3000);
    delete trayer_;
    delete app_;
  }

  void SetUp() override {
    // A started trayer has not necessarily claimed the tray yet, so each test waits until Qt can
    // see it.
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        << "no system tray on $DISPLAY (is trayer installed?)";
    identity_platform_.machine_id = "machine";
    LinuxHostDependencies dependencies;
    dependencies.create_view_controller = [](int width, int height,
                                             const engine::EngineProject& project) {
      return std::unique_ptr<engine::ViewController>(
          std::make_unique<engine::QtViewController>(width, height, project));
    };
    // Of the four names, only window_manager comes with a register function; it is the one plug-in
    // a test here calls.
    dependencies.register_plugins = [](engine::ViewController& view) {
      // The real window-management plug-in: the first-frame test moves the
      // window through it.
      static constexpr PluginEntry kPlugins[] = {
          {"screen_info", nullptr},
          {"url_launcher", nullptr},
          {"window_manager", RegisterWindowManagerPlugin},
          {"wireguard_tunnel", nullptr},
      };
      RegisterPlugins(view, kPlugins);
    };
    // The host gets plain pointers to fixture members, so it must be gone before they are.
    // TearDown resets it, and host_ is also declared after them, which makes it the first to be
    // destroyed.
    dependencies.log = &log_;
    dependencies.identity = &identity_;
    dependencies.disconnector = &disconnector_;
    engine::EngineProject project;
    project.app_module_path = CORVANTA_TEST_APP_MODULE;
    project.entrypoint_arguments = {"--one", "two words"};
    // Built but not started: a test calls Start itself, so it can look at the state right after
    // that call.
    host_ = std::make_unique<LinuxHost>(project, std::move(dependencies));
  }
  void TearDown() override {
    host_.reset();
    // Runs the events still waiting after the host is gone, so they do not spill into the next
    // test.
    QCoreApplication::processEvents();
  }

  // The app end of the messenger, from the test module.
  engine::BinaryMessenger* AppMessenger() {
    // RTLD_NOLOAD gives a handle only if the module is already in the process. Before a successful
    // Start the result is therefore null, and no second load can hide that.
    void* module = dlopen(CORVANTA_TEST_APP_MODULE, RTLD_NOW | RTLD_NOLOAD);
    auto get = reinterpret_cast<engine::BinaryMessenger* (*)()>(
        module ? dlsym(module, "corvanta_test_app_messenger") : nullptr);
    return get ? get() : nullptr;
  }

  // Turns an asynchronous call into a blocking one: the callback fills response while WaitFor runs
  // the event loop. If no answer comes in time, the expectation fails and the caller gets an error
  // response instead of reading an empty optional.
  MethodResponse AppCall(engine::MethodChannel& channel, const std::string& method,
                         EncodableValue arguments = {}) {
    std::optional<MethodResponse> response;
    channel.InvokeMethod(method, std::move(arguments),
                         [&](MethodResponse r) { response = std::move(r); });
    EXPECT_TRUE(WaitFor([&] { return response.has_value(); }));
    return response.value_or(MethodResponse::Error("test", "no answer"));
  }

  QPoint IconCentre() {
    // The geometry stays empty until the icon has a place in the tray, and a click before that
    // would land elsewhere.
    WaitFor([&] { return !host_->tray_icon()->geometry().isEmpty(); });
    return host_->tray_icon()->geometry().center();
  }
  // Takes X button numbers: 1 is left, 3 is right.
  void ClickIcon(int button) {
    QPoint at = IconCentre();
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
             QString::number(button)});
  }
  // Right-clicks the icon and reads the menu as it pops up.
  std::vector<Item> OpenMenu() {
    ClickIcon(3);
    // An empty list stands for a menu that did not open, so the caller's comparison fails. The
    // null check is needed because the menu may not exist yet.
    if (!WaitFor([&] { return host_->tray_menu() && host_->tray_menu()->isVisible(); })) return {};
    std::vector<Item> items;
    for (QAction* action : host_->tray_menu()->actions()) {
      // The command id is kept in the action's data. Separators are set to 0, to match the
      // expected lists.
      items.push_back(
          {action->isSeparator() ? 0 : action->data().toInt(), action->text().toStdString()});
    }
    // If the variable names a file, the whole screen is saved there while the menu is still up.
    if (const char* shot = std::getenv("CORVANTA_TRAY_SCREENSHOT")) {
      QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromUtf8(shot)});
    }
    return items;
  }
  // Clicks an item of the open menu.
  void Choose(int id) {
    // Needs the menu to be open, so OpenMenu comes first. An id that is not in the menu causes no
    // click, and the caller notices only because nothing follows.
    QMenu* menu = host_->tray_menu();
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() != id) continue;
      // Action geometry is relative to the menu, while xdotool needs screen coordinates.
      QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
      Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
  }

  static inline QApplication* app_ = nullptr;
  static inline QProcess* trayer_ = nullptr;
  testing::RecordingLog log_;
  testing::FakeIdentityPlatform identity_platform_;
  // Built from identity_platform_, so it has to be declared after it.
  DeviceIdentity identity_{identity_platform_, kLinuxIdentityLabels};
  FixedDisconnector disconnector_;
  std::unique_ptr<LinuxHost> host_;
};

// The numbers and texts are written out so that a changed id or label shows up here. The two lists
// differ only in the third entry.
const std::vector<Item> kMenuOff = {
    {2001, "Open Corvanta"}, {0, ""}, {2002, "Turn Corvanta on"}, {0, ""}, {2004, "Exit"}};
const std::vector<Item> kMenuOn = {
    {2001, "Open Corvanta"}, {0, ""}, {2003, "Turn Corvanta off"}, {0, ""}, {2004, "Exit"}};

TEST_F(LinuxHostTrayTest, TrayMenuFollowsTheAppAndExitEndsTheHost) {
  ASSERT_TRUE(host_->Start());
  // Start returns before a frame is drawn; the window appears only once the next line runs the
  // event loop.
  EXPECT_FALSE(host_->window_shown());  // nothing drawn yet
  ASSERT_TRUE(WaitFor([&] { return host_->window_shown(); }));
  EXPECT_TRUE(host_->tray_icon_added());

  engine::BinaryMessenger* messenger = AppMessenger();
  ASSERT_NE(messenger, nullptr);
  std::vector<std::string> received;
  // The app's channel goes before Exit shuts the engine (and its messenger) down.
  auto app_channel = std::make_unique<engine::MethodChannel>(messenger, "corvanta/menu_bar");
  engine::MethodChannel& menu_bar = *app_channel;
  // Plays the app: it notes each call from the host and answers it.
  menu_bar.SetMethodCallHandler(
      [&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        received.push_back(call.method);
        result->Success();
      });

  EXPECT_EQ(OpenMenu(), kMenuOff);
  Choose(kTrayTurnOn);
  EXPECT_TRUE(WaitFor([&] { return !received.empty(); }));
  EXPECT_THAT(received, ElementsAre("menuBarConnect"));

  // The click above only asked for a connection. The menu changes when the app reports the new
  // state, which is what this call does.
  EXPECT_EQ(AppCall(menu_bar, "setVpnState", EncodableMap{{"on", true}}).kind,
            MethodResponse::Kind::kSuccess);
  EXPECT_EQ(OpenMenu(), kMenuOn);
  // An open popup grabs the mouse under X11, so it is put away before the icon is clicked again.
  host_->tray_menu()->hide();

  // Closing hides the window; a left click on the icon brings it back.
  host_->window()->close();
  EXPECT_TRUE(WaitFor([&] { return !host_->window()->isVisible(); }));
  EXPECT_TRUE(host_->tray_icon()->isVisible());
  ClickIcon(1);
  EXPECT_TRUE(WaitFor([&] { return host_->window_shown(); }));
  // Exactly two calls so far: opening the menu and closing the window sent the app nothing.
  EXPECT_TRUE(WaitFor([&] { return received.size() == 2; }));
  EXPECT_THAT(received, ElementsAre("menuBarConnect", "windowBecameVisible"));

  // menu_bar refers to this object, so it must not be used after this line.
  app_channel.reset();
  // An assertion, because Choose can do nothing useful without an open menu. It also shows that
  // the VPN state outlived hiding and showing the window.
  ASSERT_EQ(OpenMenu(), kMenuOn);
  Choose(kTrayExit);
  EXPECT_TRUE(WaitFor([&] { return host_->exit_requested(); }));
  // Exit takes down the window and the icon while the host object itself lives on, so its getters
  // must return null here.
  EXPECT_EQ(host_->window(), nullptr);
  EXPECT_EQ(host_->tray_icon(), nullptr);
  EXPECT_FALSE(host_->tray_icon_added());
  EXPECT_EQ(log_.lines.back(), "ExitApplication requested");
}

// What the X server shows of a window, read with xwininfo.
struct XState {
  // Stays false, with an empty rectangle, if xwininfo gives no output.
  bool viewable = false;
  QRect rect;
};
// Asks the X server through a separate program, because Qt's own visibility flag tells what Qt
// requested and not what is on the screen.
XState ReadXState(WId id) {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"), {"-id", QString::number(id)});
  xwininfo.waitForFinished(5000);
  const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
  // Takes the text between a label and the end of its line, so "Width: 390" gives 390. A missing
  // label gives 0.
  auto number = [&](const char* label) {
    return out.section(QLatin1String(label), 1).section('\n', 0, 0).trimmed().toInt();
  };
  XState state;
  state.viewable = out.contains(QLatin1String("Map State: IsViewable"));
  state.rect = QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                     number("Width:"), number("Height:"));
  return state;
}

TEST_F(LinuxHostTrayTest, NothingIsOnScreenBeforeTheFirstFrameAndTheWindowIsInPlaceOnIt) {
  ASSERT_TRUE(host_->Start());
  auto* window = qobject_cast<QQuickWindow*>(host_->window());
  ASSERT_NE(window, nullptr);
  // Counted where the engine swaps, whichever thread renders.
  std::atomic<int> frames = 0;
  // A direct connection counts the swap at once on the thread that emits it, hence the atomic
  // counter. A queued one would wait for this thread's event loop, and a drawn frame could still
  // read as 0.
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
  // The app asks for its position before anything is drawn, as the start-up
  // sequence does.
  engine::BinaryMessenger* messenger = AppMessenger();
  ASSERT_NE(messenger, nullptr);
  engine::MethodChannel windows(messenger, "corvanta/window_manager");
  std::optional<MethodResponse> moved;
  // Sent without AppCall, which would run the event loop while waiting and might let the first
  // frame go by unobserved.
  windows.InvokeMethod("setPosition", EncodableMap{{"x", 100.0}, {"y", 50.0}},
                       [&](MethodResponse r) { moved = std::move(r); });

  const QRect screen(QPoint(0, 0), window->screen()->size());
  int samplesBeforeTheFirstFrame = 0;
  QElapsedTimer timer;
  timer.start();
  XState state;
  // The first pass takes its sample before any events run, so there is a look at the window before
  // it can draw. The loop ends once a frame has been swapped and the window sits at (100, 50), or
  // after 15 seconds.
  for (bool first = true; timer.elapsed() < 15000; first = false) {
    if (!first) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const int drawn = frames;  // read before the X state: a later swap cannot hide a bad sample
    state = ReadXState(window->winId());
    if (drawn == 0) {
      ++samplesBeforeTheFirstFrame;
      // A window that is mapped but lies fully outside the screen is accepted; only one that could
      // be seen fails.
      EXPECT_FALSE(state.viewable && state.rect.intersects(screen))
          << "on screen before the first frame at " << state.rect.x() << "," << state.rect.y();
    } else if (state.viewable && state.rect.topLeft() == QPoint(100, 50)) {
      break;
    }
  }
  // Without a sample from before the first frame, the check inside the loop would have proved
  // nothing.
  EXPECT_GT(samplesBeforeTheFirstFrame, 0);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->kind, MethodResponse::Kind::kSuccess);
  EXPECT_TRUE(state.viewable);
  // The move changed the position only: the size is still 390 by 844.
  EXPECT_EQ(state.rect, QRect(100, 50, 390, 844));
}

TEST_F(LinuxHostTrayTest, ChannelsAnswerAndTheAppGetsTheArguments) {
  ASSERT_TRUE(host_->Start());
  engine::BinaryMessenger* messenger = AppMessenger();
  ASSERT_NE(messenger, nullptr);
  engine::MethodChannel device(messenger, "corvanta/device");  // host_ outlives it
  MethodResponse identity = AppCall(device, "getDeviceIdentity");
  ASSERT_EQ(identity.kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(*engine::FindKey(identity.value.Get<EncodableMap>(), "source"),
            EncodableValue("linux_xdg"));
  // The true comes from FixedDisconnector, so the call has travelled from the app's channel to the
  // object handed to the host.
  EXPECT_EQ(AppCall(device, "disconnectOtherVpns").value, EncodableValue(true));
  EXPECT_EQ(AppCall(device, "isVpnActive").kind, MethodResponse::Kind::kNotImplemented);

  // The module is loaded by now, so this only fetches its handle. The module exports the argument
  // list it was given, and "two words" must still be a single entry.
  void* module = dlopen(CORVANTA_TEST_APP_MODULE, RTLD_NOW | RTLD_NOLOAD);
  auto arguments = reinterpret_cast<const std::vector<std::string>* (*)()>(
      dlsym(module, "corvanta_test_app_arguments"));
  ASSERT_NE(arguments, nullptr);
  EXPECT_THAT(*arguments(), ElementsAre("--one", "two words"));
}

TEST_F(LinuxHostTrayTest, AModuleThatCannotLoadFailsTheStart) {
  engine::EngineProject project;
  // This test starts a host of its own with a path that does not exist; the fixture's host is
  // never started.
  project.app_module_path = "/nonexistent/libapp.so";
  LinuxHostDependencies dependencies;
  dependencies.create_view_controller = [](int width, int height, const engine::EngineProject& p) {
    return std::unique_ptr<engine::ViewController>(
        std::make_unique<engine::QtViewController>(width, height, p));
  };
  dependencies.log = &log_;
  dependencies.identity = &identity_;
  dependencies.disconnector = &disconnector_;
  LinuxHost host(project, std::move(dependencies));
  // A module that fails to load is reported by the return value and the log, and no tray icon is
  // left behind.
  EXPECT_FALSE(host.Start());
  EXPECT_EQ(log_.lines.back(), "LinuxHost::Start: engine view controller failed to initialize");
  EXPECT_EQ(host.tray_icon(), nullptr);
}

}  // namespace
}  // namespace corvanta::host
