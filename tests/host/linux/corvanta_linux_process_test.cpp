// Runs the built Corvanta program (with the app module beside it) on the ui
// lane's X server with trayer as the tray, and works it from outside with
// xdotool the way a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "linux_test_util.h"

namespace corvanta::host {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::TempDir;

QString Xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(5000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int WindowWidth(const QString& id) {
  if (id.isEmpty()) return 0;
  return Xdotool({"getwindowgeometry", id}).section("Geometry: ", 1).section('x', 0, 0).toInt();
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QThread::msleep(50);
  }
  return true;
}

class CorvantaLinuxProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_STATE_HOME", QString::fromStdString(home_ / "state"));
    environment_.insert("XDG_DATA_HOME", QString::fromStdString(home_ / "data"));
    environment_.insert("XDG_CONFIG_HOME", QString::fromStdString(home_ / "config"));
    // The tray icon goes to the XEmbed tray, not to a desktop's D-Bus watcher.
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment_.insert("QT_QPA_PLATFORM", "xcb");
  }
  void TearDown() override {
    if (trayer_.state() != QProcess::NotRunning) {
      trayer_.kill();
      trayer_.waitForFinished(3000);
    }
  }
  std::string NativeLog() {
    return ReadFile(home_ / "state/Corvanta/logs/corvanta-native.log").value_or("");
  }

  TempDir home_;
  QProcessEnvironment environment_;
  QProcess trayer_;
};

TEST_F(CorvantaLinuxProcessTest, TrayExitEndsTheProgramWithCodeZero) {
  trayer_.start(QStringLiteral("trayer"),
                {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                 "--height", "32", "--transparent", "false", "--expand", "false"});
  ASSERT_TRUE(trayer_.waitForStarted(5000));
  // The tray must own its selection before the program looks for it.
  ASSERT_TRUE(WaitFor([] { return !Xdotool({"search", "--name", "^panel$"}).isEmpty(); }));
  QThread::msleep(300);

  QProcess corvanta;
  corvanta.setProcessEnvironment(environment_);
  corvanta.start(QStringLiteral(CORVANTA_PROGRAM), {"--from-test"});
  ASSERT_TRUE(corvanta.waitForStarted(5000));
  const QString pid = QString::number(corvanta.processId());

  // The main window appears (after the app's first frame) titled Corvanta.
  // The tray icon carries the same name and may be mapped first, so the main
  // window is told apart by its size.
  QString window;
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& id :
         Xdotool({"search", "--onlyvisible", "--pid", pid, "--name", "^Corvanta$"}).split('\n')) {
      if (WindowWidth(id) > 64) {
        window = id;
        return true;
      }
    }
    return false;
  }));

  // The tray icon is the program's small window (named like the program)
  // embedded in trayer's panel.
  QString icon;
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& id :
         Xdotool({"search", "--pid", pid, "--name", "^Corvanta$"}).split('\n')) {
      int width = WindowWidth(id);
      if (id != window && width > 1 && width <= 64) {
        icon = id;
        return true;
      }
    }
    return false;
  })) << "no tray icon window";

  // Right-click, wait for the popup, then click its last item (Exit) with the
  // mouse: the main window may hold the keyboard focus, so keys are not sure
  // to reach the menu.
  Xdotool({"mousemove", "--window", icon, "5", "5", "click", "3"});
  QString menu;
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& id :
         Xdotool({"search", "--onlyvisible", "--pid", pid, "--name", "^Corvanta$"}).split('\n')) {
      if (!id.isEmpty() && id != window && id != icon) {
        menu = id;
        return true;
      }
    }
    return false;
  })) << "the tray menu did not open";
  QThread::msleep(300);
  QString geometry = Xdotool({"getwindowgeometry", menu});
  QString position = geometry.section("Position: ", 1).section(' ', 0, 0);
  QString size = geometry.section("Geometry: ", 1).section('\n', 0, 0);
  int x = position.section(',', 0, 0).toInt() + size.section('x', 0, 0).toInt() / 2;
  int y = position.section(',', 1, 1).toInt() + size.section('x', 1, 1).toInt() - 8;
  Xdotool({"mousemove", QString::number(x), QString::number(y)});
  QThread::msleep(200);
  Xdotool({"click", "1"});
  ASSERT_TRUE(corvanta.waitForFinished(10000)) << NativeLog();
  EXPECT_EQ(corvanta.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(corvanta.exitCode(), 0) << corvanta.readAllStandardError().toStdString();
  std::string log = NativeLog();
  EXPECT_THAT(log, HasSubstr("] LinuxHost::Start: main window created\n"));
  EXPECT_THAT(log, HasSubstr("] ExitApplication requested\n"));
}

TEST_F(CorvantaLinuxProcessTest, EveryArgumentReachesTheAppUnchangedAndNoneActsOnQt) {
  // The program beside a module that writes down what it was given.
  TempDir folder;
  std::string copy = folder / "Corvanta";
  ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANTA_PROGRAM), QString::fromStdString(copy)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder / "data")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANTA_TEST_APP_MODULE),
                          QString::fromStdString(folder / "data/libapp.so")));
  const std::string written = folder / "arguments.txt";
  environment_.insert("CORVANTA_TEST_ARGUMENTS_FILE", QString::fromStdString(written));
  // Qt's own options among them: none may be taken out or obeyed.
  const QStringList arguments = {"-reverse",  "-qwindowtitle", "Other",      "-platform",
                                 "offscreen", "two words",     "--from-test"};
  QProcess corvanta;
  corvanta.setProcessEnvironment(environment_);
  corvanta.start(QString::fromStdString(copy), arguments);
  ASSERT_TRUE(corvanta.waitForStarted(5000));
  ASSERT_TRUE(WaitFor([&] { return ReadFile(written).has_value(); })) << NativeLog();
  QThread::msleep(200);  // the module writes the file in one go; let it close
  corvanta.kill();
  corvanta.waitForFinished(5000);
  std::string expected;
  for (const QString& a : arguments) expected += a.toStdString() + "\n";
  expected += "platform=xcb\nrightToLeft=0\n";
  EXPECT_EQ(ReadFile(written).value_or(""), expected);
}

TEST_F(CorvantaLinuxProcessTest, ExitsWithOneWhenTheAppModuleIsMissing) {
  // A copy of the program without data/ beside it.
  TempDir folder;
  std::string copy = folder / "Corvanta";
  ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANTA_PROGRAM), QString::fromStdString(copy)));
  QProcess corvanta;
  corvanta.setProcessEnvironment(environment_);
  corvanta.start(QString::fromStdString(copy), {});
  ASSERT_TRUE(corvanta.waitForFinished(15000));
  EXPECT_EQ(corvanta.exitCode(), 1);
  EXPECT_THAT(NativeLog(), HasSubstr("engine view controller failed to initialize\n"));
}

}  // namespace
}  // namespace corvanta::host
