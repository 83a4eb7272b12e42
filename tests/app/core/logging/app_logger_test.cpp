/*
 * Runs the process-wide AppLogger against a real file in a temporary folder, with its console,
 * clock and environment replaced through AppLogger::Testing. The fixture sets up those
 * replacements, and a test then calls initialize() itself, because entries behave differently
 * before and after it. An entry is observed in two places: as a line read back from the log file
 * and as a string captured in console_. The logger's state is static, so reset() runs both before
 * and after a test. The last test needs no logger and checks only how resolveLogFolder picks a
 * folder from a given environment.
 */
#include "app/core/logging/app_logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/app/core/test_process.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Env = std::map<std::string, std::string>;

// The lambda owns its map, so the lookup outlives the caller's temporary. An absent name gives
// nullopt but a name set to "" gives an empty string, and the folder cases depend on that
// difference.
EnvironmentLookup lookupIn(Env env) {
  return [env = std::move(env)](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

fs::path makeTempFolder() {
  // The process id keeps simultaneous runs apart. std::rand() is not seeded here and can repeat
  // its sequence from run to run, so it only tells apart folders made within one process.
  auto base =
      fs::temp_directory_path() / ("corvanta-logger-" + std::to_string(testing::currentPid()) +
                                   "-" + std::to_string(std::rand()));
  fs::create_directories(base);
  return base;
}

class AppLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLogger::Testing::reset();
    dir_ = makeTempFolder();
    // The sink captures this, so it must not be called once the fixture is gone.
    AppLogger::Testing::setConsole([this](const std::string& s) { console_.push_back(s); });
    // A fixed clock makes whole lines comparable: 1740820542 s plus 120 ms is the
    // 2025-03-01T09:15:42.120Z in the expected entries.
    AppLogger::Testing::setNow([] {
      return std::chrono::sys_seconds{std::chrono::seconds{1740820542}} +
             std::chrono::milliseconds(120);
    });
    // APPDATA is consulted first on Linux too, so this one variable keeps the log inside dir_ on
    // both platforms.
    AppLogger::Testing::setEnvironment(lookupIn({{"APPDATA", dir_.string()}}));
  }
  void TearDown() override {
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }

  void initialize() {
    auto done = AppLogger::initialize();
    // ready() straight after the call requires initialization to finish synchronously. A failed
    // ASSERT returns from this helper only, so the calling test would still go on.
    ASSERT_TRUE(done.ready());
  }
  fs::path logFile() const { return dir_ / "Corvanta" / "logs" / "corvanta.log"; }
  // A missing file gives an empty vector, the same as an empty file.
  std::vector<std::string> lines() const {
    std::ifstream in(logFile(), std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  std::string raw() const {
    // Binary mode matters on Windows, where text mode would turn CR LF into LF and hide a stray
    // carriage return from the LF check.
    std::ifstream in(logFile(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  std::vector<std::string> console_;
};

TEST_F(AppLoggerTest, SessionStartLineComesFirstWithItsFieldsInOrder) {
  initialize();
  ASSERT_EQ(AppLogger::logPath(), logFile().string());
  auto l = lines();
  ASSERT_EQ(l.size(), 1u);
  Json line = Json::parse(l[0]);
  // ordered_json keeps members in the order they were parsed, so these keys show the order in the
  // file; plain nlohmann::json would sort them.
  std::vector<std::string> keys;
  for (auto& [k, v] : line.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ts", "tag", "message", "extra"}));
  EXPECT_EQ(line["ts"], "2025-03-01T09:15:42.120Z");
  EXPECT_EQ(line["tag"], "session_start");
  EXPECT_EQ(line["message"], "Corvanta session started");
  keys.clear();
  for (auto& [k, v] : line["extra"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "osVersion", "executable", "pid"}));
#ifdef _WIN32
  EXPECT_EQ(line["extra"]["platform"], "windows");
#else
  EXPECT_EQ(line["extra"]["platform"], "linux");
  EXPECT_EQ(line["extra"]["pid"], static_cast<int64_t>(testing::currentPid()));
  EXPECT_EQ(line["extra"]["executable"], fs::read_symlink("/proc/self/exe").string());
#endif
  EXPECT_TRUE(line["extra"]["pid"].is_number_integer());
  EXPECT_FALSE(line["extra"]["osVersion"].get<std::string>().empty());
}

TEST_F(AppLoggerTest, EntriesBecomeExactLines) {
  initialize();
  struct Case {
    std::function<void()> call;
    std::string line;
    std::string console;
  };
  // Quotes and Cyrillic together show that the file escapes the quotes while the console prints
  // the text as it is.
  std::runtime_error failure("Сбой: bad \"thing\"");
  const std::vector<Case> cases = {
      {[] { AppLogger::log("main", "Bootstrap started"); },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"main","message":"Bootstrap started"})",
       "[main] Bootstrap started "},
      {[] {
         AppLogger::log("api_request", "GET https://h/api/me",
                        {{"path", "/api/me"}, {"hasAuth", false}});
       },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"api_request","message":"GET https://h/api/me","extra":{"path":"/api/me","hasAuth":false}})",
       "[api_request] GET https://h/api/me {path: /api/me, hasAuth: false}"},
      {[] { AppLogger::log("t", "m", Json::object()); },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"t","message":"m"})", "[t] m "},
      {[] {
         // The newline is escaped in the file but printed raw on the console, and 3.0 keeps its
         // fraction in both.
         AppLogger::log("t", "Привет\n", {{"n", 3.0}, {"z", nullptr}, {"i", -7}});
       },
       "{\"ts\":\"2025-03-01T09:15:42.120Z\",\"tag\":\"t\",\"message\":\"Привет\\n\",\"extra\":{"
       "\"n\":3.0,\"z\":null,\"i\":-7}}",
       "[t] Привет\n {n: 3.0, z: null, i: -7}"},
      {[&] {
         // The caller's extra goes to the file only, ahead of error and stack; the console shows
         // just the error and its stack.
         AppLogger::error("api_error", failure, "#0 here", {{"path", "/p"}});
       },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"api_error","message":"ERROR","extra":{"path":"/p","error":"Сбой: bad \"thing\"","stack":"#0 here"}})",
       "[api_error] ERROR: Сбой: bad \"thing\"\n#0 here"},
      {[] { AppLogger::error("x", "plain"); },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"x","message":"ERROR","extra":{"error":"plain"}})",
       "[x] ERROR: plain\n"},
      {[] {
         // The call's own error and stack replace members of the same name but keep the places the
         // caller gave them: stack, a, error stays in that order with the values st, 1, new.
         AppLogger::error("x", "new", "st", {{"stack", "old"}, {"a", 1}, {"error", "old"}});
       },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"x","message":"ERROR","extra":{"stack":"st","a":1,"error":"new"}})",
       "[x] ERROR: new\nst"},
      {[] { AppLogger::error("x", std::make_exception_ptr(std::logic_error("from ptr"))); },
       R"({"ts":"2025-03-01T09:15:42.120Z","tag":"x","message":"ERROR","extra":{"error":"from ptr"}})",
       "[x] ERROR: from ptr\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    console_.clear();
    cases[i].call();
    auto l = lines();
    // The session start line is already there, so after case i the file holds i + 2 lines: 2 after
    // the first case. Reading back at once also requires each entry to reach the file before the
    // call returns.
    ASSERT_EQ(l.size(), i + 2) << i;
    EXPECT_EQ(l.back(), cases[i].line) << i;
    ASSERT_EQ(console_.size(), 1u) << i;
    EXPECT_EQ(console_[0], cases[i].console) << i;
  }
  // LF only, and Cyrillic as UTF-8 rather than escapes.
  std::string all = raw();
  EXPECT_EQ(all.find('\r'), std::string::npos);
  EXPECT_NE(all.find("Привет"), std::string::npos);
  EXPECT_EQ(all.find("\\u04"), std::string::npos);
}

TEST_F(AppLoggerTest, AValueWithoutJsonFormDropsTheLineAndTheNextOneIsWritten) {
  initialize();
  AppLogger::log("t", "bad", {{"x", std::nan("")}});
  // The entry itself is printed first and the failure report second, so a value that cannot be
  // written to the file still shows on the console.
  ASSERT_EQ(console_.size(), 2u);
  EXPECT_EQ(console_[1].rfind("AppLogger write failed: ", 0), 0u) << console_[1];
  EXPECT_EQ(lines().size(), 1u);
  AppLogger::log("t", "good");
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(AppLoggerTest, SecondInitializeWritesNothing) {
  initialize();
  initialize();
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(AppLoggerTest, WithoutInitializeOnlyTheConsoleSeesEntries) {
  AppLogger::log("t", "early");
  EXPECT_FALSE(AppLogger::logPath());
  EXPECT_EQ(console_, (std::vector<std::string>{"[t] early "}));
  EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(AppLoggerTest, AFolderThatCannotBeCreatedLeavesTheLogWithoutAFileForGood) {
  // A regular file where the base folder should be makes folder creation fail whatever the user's
  // permissions. The temporary stream is closed at the end of the statement.
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  AppLogger::Testing::setEnvironment(
      lookupIn({{"APPDATA", (dir_ / "blocker").string()}, {"LOCALAPPDATA", dir_.string()}}));
  initialize();
  EXPECT_FALSE(AppLogger::logPath());
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("AppLogger initialize failed: ", 0), 0u);
  AppLogger::log("t", "m");
  initialize();  // not retried, and no fall-back to LOCALAPPDATA
  EXPECT_FALSE(AppLogger::logPath());
  // LOCALAPPDATA points at dir_, so a fall-back would have created exactly this path.
  EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(AppLoggerTest, AFailedWriteLosesOnlyThatLine) {
  initialize();
  // Takes the file away together with its folder. The later entry can only land in the recreated
  // folder if the logger opens the path afresh instead of holding on to the old file.
  fs::remove_all(dir_ / "Corvanta");
  AppLogger::log("t", "lost");
  ASSERT_EQ(console_.size(), 2u);
  EXPECT_EQ(console_[1].rfind("AppLogger write failed: ", 0), 0u);
  fs::create_directories(logFile().parent_path());
  AppLogger::log("t", "kept");
  // Only the kept entry is there: the session start line went with the old folder and is not
  // written again.
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("kept"), std::string::npos);
}

#ifndef _WIN32
// A umask of 022 would by default give folders 0755 and files 0644, so the stricter modes must
// come from the logger and not from the environment. The umask is process-wide and stays set after
// this test.
TEST_F(AppLoggerTest, FolderAndFileAreTheUsersAlone) {
  ::umask(022);
  initialize();
  struct stat st {};
  ASSERT_EQ(::stat(logFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(logFile().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(logFile().parent_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
#endif

TEST(LogFolderTest, ResolvesFromTheEnvironment) {
  const fs::path sep = fs::path("Corvanta") / "logs";
#ifdef _WIN32
  const fs::path fallback = fs::temp_directory_path();
  const Env noState;
#else
  const fs::path fallback = "/home/u/.local/state";
  const Env noState = {{"HOME", "/home/u"}};
#endif
  // Adds the case's variables to the platform's base environment. insert() does not overwrite, so
  // a case cannot replace HOME this way.
  auto with = [&](Env extra) {
    Env env = noState;
    env.insert(extra.begin(), extra.end());
    return env;
  };
  // APPDATA decides as soon as it is set: if nothing is left after trimming, the result is the
  // platform's fallback, not LOCALAPPDATA. LOCALAPPDATA counts only when APPDATA is absent.
  struct Case {
    const char* name;
    Env env;
    fs::path base;
  } cases[] = {
      {"APPDATA", with({{"APPDATA", "/a"}, {"LOCALAPPDATA", "/l"}}), "/a"},
      {"APPDATA trimmed", with({{"APPDATA", "  /a b \t"}}), "/a b"},
      {"APPDATA white space only: LOCALAPPDATA not consulted",
       with({{"APPDATA", " \t "}, {"LOCALAPPDATA", "/l"}}), fallback},
      {"APPDATA empty", with({{"APPDATA", ""}, {"LOCALAPPDATA", "/l"}}), fallback},
      {"LOCALAPPDATA", with({{"LOCALAPPDATA", "/l"}}), "/l"},
      {"neither", with({}), fallback},
#ifndef _WIN32
      {"XDG state folder", with({{"XDG_STATE_HOME", "/x/state"}}), "/x/state"},
      {"relative XDG state folder ignored", with({{"XDG_STATE_HOME", "rel"}}), fallback},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveLogFolder(lookupIn(c.env)), c.base / sep) << c.name;
  }
}

}  // namespace
}  // namespace corvanta
