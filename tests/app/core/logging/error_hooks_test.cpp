/*
 * Checks that installErrorHooks records Qt's errors in the log without taking them away from the
 * message handler that was there before. A recording handler is installed once for the suite,
 * ahead of the hooks. A test then compares two sinks: g_passedOn for what was passed along, and
 * the log file, filtered by tag, for what was recorded. QML engine warnings and messages from
 * qCritical are covered as separate routes.
 */
#include "app/core/logging/error_hooks.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/logging/app_logger.h"
#include "tests/app/core/test_process.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// What reached the message handler that was there before the hooks.
std::vector<std::pair<QtMsgType, QString>> g_passedOn;

void previousHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  g_passedOn.emplace_back(type, text);
}

class ErrorHooksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static and not locals of this function.
    static int argc = 1;
    static char name[] = "error_hooks_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    // The hooks chain to whatever handler was installed before them.
    qInstallMessageHandler(previousHandler);
  }

  void SetUp() override {
    AppLogger::Testing::reset();
    AppLogger::Testing::setConsole([](const std::string&) {});
    AppLogger::Testing::setEnvironment([this](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return dir_.string();
      return std::nullopt;
    });
    ASSERT_TRUE(AppLogger::initialize().ready());
    g_passedOn.clear();
  }
  void TearDown() override {
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }

  std::vector<nlohmann::ordered_json> logged(const std::string& tag) const {
    std::ifstream in(dir_ / "Corvanta" / "logs" / "corvanta.log");
    std::vector<nlohmann::ordered_json> out;
    std::string line;
    while (std::getline(in, line)) {
      auto json = nlohmann::ordered_json::parse(line);
      if (json["tag"] == tag) out.push_back(json);
    }
    return out;
  }

  // The name holds only the process id, so tests in one process share this path; remove_all in
  // TearDown is what gives the next one an empty log.
  fs::path dir_ =
      fs::temp_directory_path() / ("corvanta-hooks-" + std::to_string(testing::currentPid()));
};

TEST_F(ErrorHooksTest, AQmlErrorIsShownAndLoggedWithItsLibraryAndContext) {
  QQmlEngine engine;
  // The hooks must be in place before create(), which evaluates the broken binding.
  installErrorHooks(&engine);
  QQmlComponent component(&engine);
  component.setData(R"(import QtQuick
Item {
    objectName: "brokenItem"
    width: missing.width
})",
                    QUrl(QStringLiteral("qrc:/test/Broken.qml")));
  std::unique_ptr<QObject> item(component.create());
  // A failing binding only raises a warning; the object is still created.
  ASSERT_TRUE(item);
  QCoreApplication::processEvents();

  auto errors = logged(kUiFrameworkErrorTag);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["message"], "ERROR");
  const auto& extra = errors[0]["extra"];
  std::vector<std::string> keys;
  for (auto& [key, value] : extra.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"library", "context", "error", "stack"}));
  EXPECT_EQ(extra["library"], "qml");
  EXPECT_NE(extra["context"].get<std::string>().find("brokenItem"), std::string::npos)
      << extra.dump();
  EXPECT_NE(extra["error"].get<std::string>().find("missing"), std::string::npos) << extra.dump();
  EXPECT_EQ(extra["stack"], "at qrc:/test/Broken.qml:4:5");
  // Qt's own presentation ran first: the warning went on to the console.
  ASSERT_FALSE(g_passedOn.empty());
  EXPECT_TRUE(g_passedOn[0].second.contains(QStringLiteral("missing")));
}

TEST_F(ErrorHooksTest, ACriticalMessageIsLoggedAndStillPassedOn) {
  // With no engine only the message handler route is exercised.
  installErrorHooks(nullptr);
  qCritical("disk on fire");
  qWarning("only a warning");

  auto roots = logged(kRootErrorTag);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]["extra"]["error"], "disk on fire");
  // Both messages are passed on, though only the critical one is logged as a root error. The
  // previous test may have installed the hooks already, so exactly two entries also means that a
  // repeated install does not pass a message on twice.
  ASSERT_EQ(g_passedOn.size(), 2u);
  EXPECT_EQ(g_passedOn[0].first, QtCriticalMsg);
  EXPECT_EQ(g_passedOn[0].second, QStringLiteral("disk on fire"));
  EXPECT_EQ(g_passedOn[1].first, QtWarningMsg);
}

}  // namespace
}  // namespace corvanta
