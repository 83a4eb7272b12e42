/*
 * Runs the app's startup sequence against fake window and screen plug-ins joined to it by an
 * in-process messenger pipe. A manual task runner and a fake clock drive it, so run() returns once
 * no work is left to do. Tests change plug-in answers or plant files in a temporary folder before
 * run(), then check the recorded calls, the flags set by the service callbacks and the log that
 * was written.
 */
#include "app/startup_sequence.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/platform/screen_info_client.h"
#include "app/core/platform/window_manager_client.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "corvanta/engine/binary_messenger.h"
#include "fake_plugins.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using engine::EncodableList;
using engine::EncodableMap;

// The first four numbers are the display's full bounds, the last four the part left visible. The
// primary display below is 1080 high with 1040 visible.
EncodableMap display(const char* id, double x, double y, double w, double h, double vx, double vy,
                     double vw, double vh) {
  return {{"id", id},
          {"x", x},
          {"y", y},
          {"width", w},
          {"height", h},
          {"visibleX", vx},
          {"visibleY", vy},
          {"visibleWidth", vw},
          {"visibleHeight", vh},
          {"scaleFactor", 1.0}};
}

class StartupSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the folder is cleared
    // first in case an earlier run left one behind.
    dir_ = fs::temp_directory_path() / ("corvanta-startup-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    AppLogger::Testing::reset();
    AppLogger::Testing::setConsole([](const std::string&) {});
    // Only APPDATA is answered, which puts the log file under dir_, where logLines() reads it.
    AppLogger::Testing::setEnvironment([this](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return dir_.string();
      return std::nullopt;
    });
    installGuardedContext();

    // The pointer's x of 2000 lies past the primary display's right edge at 1920, so it is on
    // display 2. A sequence that centred on the primary display would give a different position.
    screen_.value("getCursorScreenPoint", EncodableMap{{"x", 2000.0}, {"y", 300.0}});
    auto primary = display("1", 0, 0, 1920, 1080, 0, 0, 1920, 1040);
    screen_.value("getPrimaryDisplay", primary);
    screen_.value("getAllDisplays",
                  EncodableList{primary, display("2", 1920, 0, 2560, 1440, 1920, 25, 2560, 1415)});
    // All three states start as true, so the sequence has to undo each one; a test for a normal
    // window overrides them.
    windows_.value("isFullScreen", true);
    windows_.value("isMaximized", true);
    windows_.value("isMinimized", true);
    // A ratio other than 1 tells scaled sizes from unscaled ones: 390 x 844 becomes 780 x 1688 in
    // the size limits.
    windows_.value("getDevicePixelRatio", 2.0);
  }
  void TearDown() override {
    async::SetUncaughtErrorHandler(nullptr);
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }

  // Call it after the answers and files are in place, since the whole sequence runs inside it.
  void run() {
    StartupServices services;
    auto screens = std::make_shared<ScreenInfoClient>(&pipe_.application());
    services.windowManager = std::make_shared<WindowManagerClient>(&pipe_.application(), screens);
    services.providers = providers_;
    services.preferencesPath = dir_ / "prefs" / "preferences.json";
    services.installErrorHooks = [this] { hooksInstalled_ = true; };
    services.startUi = [this] {
      ++uiStarts_;
      // Sampled at the moment the UI starts, because looking after the run could not show that the
      // preferences came first.
      uiSawPreferences_ = providers_->preferences() != nullptr;
    };
    // The sequence is detached, so a failure does not reach the test as an exception; tests look
    // for it in the log instead.
    async::Detach(runStartupSequence(std::move(services)));
    runner_.RunUntilIdle();
  }

  // Expects one JSON object per line. A missing file gives an empty list, while a malformed line
  // makes parse throw and fails the test.
  std::vector<nlohmann::json> logLines() const {
    std::ifstream in(dir_ / "Corvanta" / "logs" / "corvanta.log");
    std::vector<nlohmann::json> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Declaration order matters from here: the runtime and the pipe point to the runner, and the
  // fakes use the pipe and calls_, so each is built after what it needs and destroyed before it.
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  engine::MessengerPipe pipe_{&runner_};
  std::vector<std::string> calls_;
  testing::FakePlugin windows_{&pipe_.platform(), "corvanta/window_manager", &calls_};
  testing::FakePlugin screen_{&pipe_.platform(), "corvanta/screen_info", &calls_};
  std::shared_ptr<ProviderContainer> providers_ = std::make_shared<ProviderContainer>(
      [](std::shared_ptr<TokenStorage>) { return std::shared_ptr<HttpClient>(); });
  fs::path dir_;
  bool hooksInstalled_ = false;
  int uiStarts_ = 0;
  bool uiSawPreferences_ = false;
};

TEST_F(StartupSequenceTest, WindowRequestsComeInOrderAndTheUiStartsWithPreferences) {
  run();
  // The order across both plug-ins, then each call's arguments exactly.
  const std::vector<std::string> order = {
      "ensureInitialized",
      "waitUntilReadyToShow",
      "setTitleBarStyle",
      "isFullScreen",
      "setFullScreen",
      "isMaximized",
      "unmaximize",
      "isMinimized",
      "restore",
      "setSize",
      "getCursorScreenPoint",
      "getAllDisplays",
      "getPrimaryDisplay",
      "setPosition",
      "getDevicePixelRatio",
      "setMinimumSize",
      "setMaximumSize",
      "show",
      "focus",
  };
  std::vector<std::string> methods;
  // Cuts an entry at its first space to drop the arguments. Without a space, find gives npos and
  // substr keeps the whole entry.
  for (const auto& c : calls_) methods.push_back(c.substr(0, c.find(' ')));
  EXPECT_EQ(methods, order);

  using Call = testing::FakePlugin::Call;
  // Exact arguments are compared per channel, as the shared log above holds only their debug text.
  const std::vector<Call> window = {
      {"ensureInitialized", {}},
      {"waitUntilReadyToShow", {}},
      {"setTitleBarStyle",
       EncodableMap{{"titleBarStyle", "normal"}, {"windowButtonVisibility", true}}},
      {"isFullScreen", {}},
      {"setFullScreen", EncodableMap{{"isFullScreen", false}}},
      {"isMaximized", {}},
      {"unmaximize", {}},
      {"isMinimized", {}},
      {"restore", {}},
      {"setSize", EncodableMap{{"width", 390.0}, {"height", 844.0}}},
      // Centred in the visible area of the display under the pointer:
      // 1920 + (2560 - 390) / 2 and 25 + (1415 - 844) / 2.
      {"setPosition", EncodableMap{{"x", 3005.0}, {"y", 311.0}}},
      {"getDevicePixelRatio", {}},
      {"setMinimumSize", EncodableMap{{"width", 780.0}, {"height", 1688.0}}},
      {"setMaximumSize", EncodableMap{{"width", 780.0}, {"height", 1688.0}}},
      {"show", {}},
      {"focus", {}},
  };
  EXPECT_EQ(windows_.received(), window);
  const std::vector<Call> screen = {
      {"getCursorScreenPoint", {}}, {"getAllDisplays", {}}, {"getPrimaryDisplay", {}}};
  EXPECT_EQ(screen_.received(), screen);

  EXPECT_TRUE(hooksInstalled_);
  EXPECT_EQ(uiStarts_, 1);
  EXPECT_TRUE(uiSawPreferences_);

  auto lines = logLines();
  // An assert rather than an expect, since the lines below index into the list.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0]["tag"], "session_start");
  EXPECT_EQ(lines[1]["tag"], "main");
  EXPECT_EQ(lines[1]["extra"]["logPath"], (dir_ / "Corvanta" / "logs" / "corvanta.log").string());
  EXPECT_EQ(lines[2]["message"], "Initializing desktop window manager");
  std::vector<std::string> mainEvents;
  for (auto& l : lines) {
    if (l["tag"] == "main") mainEvents.push_back(l["message"]);
    EXPECT_NE(l["tag"], "zone_uncaught_error") << l.dump();
  }
  // The exact count also catches an extra or repeated "main" event, which the two searches below
  // would miss.
  EXPECT_EQ(mainEvents.size(), 4u);
  EXPECT_NE(std::find(mainEvents.begin(), mainEvents.end(), "Showing desktop window"),
            mainEvents.end());
  EXPECT_NE(std::find(mainEvents.begin(), mainEvents.end(), "Preferences store ready"),
            mainEvents.end());
}

TEST_F(StartupSequenceTest, ANormalWindowIsNotAskedToUndoAnything) {
  windows_.value("isFullScreen", false);
  windows_.value("isMaximized", false);
  windows_.value("isMinimized", false);
  run();
  for (const auto& c : calls_) {
    // This call carries arguments, so its log entry is longer than its name and is matched by
    // prefix; the two below are sent without any and match whole.
    EXPECT_EQ(c.rfind("setFullScreen", 0), std::string::npos);
    EXPECT_NE(c, "unmaximize");
    EXPECT_NE(c, "restore");
  }
}

TEST_F(StartupSequenceTest, AFailedWindowRequestIsLoggedAndTheUiStartsAnyway) {
  // setSize comes after the undo steps and before show, so the failure cuts the window work short
  // halfway.
  windows_.answer("setSize", [](const engine::EncodableValue&, engine::MethodResult& r) {
    r.Error("no_window", "the window is gone");
  });
  run();
  EXPECT_EQ(uiStarts_, 1);
  // The window is never shown, yet the UI has started once.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "show"), 0);
  auto lines = logLines();
  int uncaught = 0;
  for (auto& l : lines) {
    if (l["tag"] == "zone_uncaught_error") {
      ++uncaught;
      EXPECT_EQ(l["message"], "ERROR");
      EXPECT_NE(l["extra"]["error"].get<std::string>().find("no_window"), std::string::npos);
    }
  }
  EXPECT_EQ(uncaught, 1);
}

TEST_F(StartupSequenceTest, AFailedPreferencesLoadIsLoggedAsUncaughtAndTheUiDoesNotStart) {
  // A file where the preferences folder should be: the load cannot make it.
  fs::create_directories(dir_);
  // run() puts the preferences at prefs/preferences.json under dir_, so a plain file named prefs
  // blocks the folder. SetUp removed dir_, hence its creation first.
  std::ofstream(dir_ / "prefs") << "not a folder";
  run();
  EXPECT_EQ(uiStarts_, 0);
  std::vector<nlohmann::json> uncaught;
  // The log lives in a different folder, so it can still be written and read here.
  for (auto& l : logLines()) {
    if (l["tag"] == "zone_uncaught_error") uncaught.push_back(l);
    EXPECT_NE(l["message"], "Preferences store ready");
  }
  ASSERT_EQ(uncaught.size(), 1u);
  EXPECT_EQ(uncaught[0]["message"], "ERROR");
  EXPECT_NE(uncaught[0]["extra"]["error"].get<std::string>().find("prefs"), std::string::npos)
      << uncaught[0].dump();
}

TEST_F(StartupSequenceTest, WithoutALogFileTheFirstEventCarriesAnEmptyPath) {
  fs::create_directories(dir_);
  // The log's path runs through a folder of this name, so no log file can be opened and the events
  // have to be checked on the console.
  std::ofstream(dir_ / "Corvanta") << "a file where the log folder should be";
  std::vector<std::string> console;
  // Takes the place of the silent console set in SetUp.
  AppLogger::Testing::setConsole([&](const std::string& s) { console.push_back(s); });
  run();
  EXPECT_FALSE(AppLogger::logPath());
  EXPECT_EQ(uiStarts_, 1);
  // The logPath field is still printed, with nothing after its colon, rather than left out.
  EXPECT_NE(std::find(console.begin(), console.end(), "[main] Bootstrap started {logPath: }"),
            console.end());
}

}  // namespace
}  // namespace corvanta
