// The real application module torn down by its engine while plug-in calls
// and a request to the stand-in are in flight. Nothing here installs a
// runtime: the module has only its own, as in the shipped program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>

#include "devserver_process.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using devserver::DevserverProcess;

TEST(AppTeardownTest, TheModuleGoesDownWithCallsAndARequestInFlightAndTheProcessExitsWithZero) {
  static int argc = 1;
  static char name[] = "app_teardown_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

  DevserverProcess server;
  // The answer comes well after the engine is gone.
  server.QueueFault({{"path", "/api/me"}, {"kind", "delay"}, {"delay_ms", 1500}});
  const fs::path home =
      fs::temp_directory_path() / ("corvanta-teardown-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("APPDATA", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
  env.insert("CORVANTA_TEST_API_URL", QString::fromStdString(server.base_url()));
  env.insert("CORVANTA_TEST_API_CA", QString::fromStdString(server.ca_path()));
  QProcess host;
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(CORVANTA_TEARDOWN_HOST),
             {QStringLiteral(CORVANTA_TEARDOWN_MODULE),
              QString::fromStdString((home / "Corvanta" / "logs" / "corvanta.log").string())});
  ASSERT_TRUE(host.waitForStarted(10000));

  QElapsedTimer timer;
  timer.start();
  while (!host.canReadLine() && host.state() == QProcess::Running && timer.elapsed() < 90000) {
    host.waitForReadyRead(200);
  }
  EXPECT_EQ(host.readLine().trimmed(), "torn down") << host.readAllStandardError().toStdString();

  // The stand-in got the request and answers it after the module is gone.
  bool answered = false;
  while (!answered && host.state() == QProcess::Running && timer.elapsed() < 90000) {
    for (const auto& r : server.ReceivedRequests()) answered |= r["path"] == "/api/me";
    if (!answered) QThread::msleep(100);
  }
  EXPECT_TRUE(answered);
  host.closeWriteChannel();
  ASSERT_TRUE(host.waitForFinished(60000));
  const std::string errors = host.readAllStandardError().toStdString();
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors;
  EXPECT_EQ(host.exitCode(), 0) << errors;
  EXPECT_EQ(errors.find("terminate"), std::string::npos) << errors;
  fs::remove_all(home);
}

}  // namespace
}  // namespace corvanta
