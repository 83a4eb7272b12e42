#include "app/core/storage/preferences_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "corvanta/engine/task_runner.h"
#include "tests/app/core/test_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvanta-prefs-" + std::to_string(testing::currentPid()) +
                                        "-" + std::to_string(std::rand()));
    fs::create_directories(dir_);
    AppLogger::Testing::reset();
    AppLogger::Testing::setConsole([this](const std::string& s) { console_.push_back(s); });
  }
  void TearDown() override {
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }

  std::shared_ptr<PreferencesStore> load() {
    auto f = PreferencesStore::load(file());
    runner_.RunUntilIdle();
    EXPECT_TRUE(f.ready());
    return f.get();
  }
  void await(const async::Future<void>& f) {
    runner_.RunUntilIdle();
    ASSERT_TRUE(f.ready());
    f.get();
  }
  fs::path file() const { return dir_ / "Corvanta" / "preferences.json"; }

  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  fs::path dir_;
  std::vector<std::string> console_;
};

TEST_F(PreferencesStoreTest, ValuesSurviveAReload) {
  auto store = load();
  EXPECT_FALSE(store->getString("auth_token"));
  await(store->setString("auth_token", "t-1"));
  await(store->setBool("data_consent_accepted_v1", true));
  await(store->setString("name", "Привет \"x\""));
  await(store->setString("gone", "soon"));
  await(store->remove("gone"));
  // A bool is not a text and a text is not a bool.
  EXPECT_FALSE(store->getBool("auth_token"));
  EXPECT_FALSE(store->getString("data_consent_accepted_v1"));

  auto again = load();
  EXPECT_EQ(again->getString("auth_token"), "t-1");
  EXPECT_EQ(again->getBool("data_consent_accepted_v1"), true);
  EXPECT_EQ(again->getString("name"), "Привет \"x\"");
  EXPECT_FALSE(again->containsKey("gone"));
  EXPECT_TRUE(nlohmann::json::parse(readFile(file())).is_object());
}

TEST_F(PreferencesStoreTest, ValuesOfOtherTypesAreKeptAcrossWrites) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << R"({"future_v2": {"n": [1, 2]}, "flag": false})";
  auto store = load();
  EXPECT_EQ(store->getBool("flag"), false);
  await(store->setString("k", "v"));
  auto json = nlohmann::json::parse(readFile(file()));
  EXPECT_EQ(json["future_v2"], nlohmann::json::parse(R"({"n": [1, 2]})"));
  EXPECT_EQ(json["k"], "v");
}

TEST_F(PreferencesStoreTest, ACorruptFileIsSetAsideLoggedAndTheStoreStartsEmpty) {
  for (std::string content : {std::string("{\"auth_token\": \"t"), std::string("[1, 2]"),
                              std::string("\xff\xfe{}"), std::string("")}) {
    fs::remove_all(dir_ / "Corvanta");
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << content;
    console_.clear();
    auto store = load();
    EXPECT_FALSE(store->containsKey("auth_token"));
    EXPECT_FALSE(fs::exists(file()));
    int aside = 0;
    for (auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().rfind("preferences.json.corrupt-", 0) == 0) {
        ++aside;
        EXPECT_EQ(readFile(entry.path()), content);
      }
    }
    EXPECT_EQ(aside, 1) << content;
    ASSERT_EQ(console_.size(), 1u);
    EXPECT_EQ(console_[0].rfind("[preferences] ERROR: ", 0), 0u);
    // The store works on: the next write makes a good file.
    await(store->setString("auth_token", "new"));
    EXPECT_EQ(load()->getString("auth_token"), "new");
  }
}

// A file that is there but cannot be read must survive the run: it is left
// as it is, logged, the store starts empty and refuses every change, so
// nothing renames over the token, the consent and the install id.
TEST_F(PreferencesStoreTest, AFileThatCannotBeReadIsKeptLoggedAndNeverOverwritten) {
  // A folder where the file should be: it exists and is not readable as one.
  fs::create_directories(file());
  std::ofstream(file() / "inside") << "kept";
  auto store = load();
  EXPECT_FALSE(store->containsKey("auth_token"));
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("[preferences] ERROR: preferences file cannot be read", 0), 0u)
      << console_[0];
  auto write = store->setString("auth_token", "new");
  runner_.RunUntilIdle();
  EXPECT_TRUE(write.failed());
  EXPECT_FALSE(store->getString("auth_token"));
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(readFile(file() / "inside"), "kept");
  for (auto& entry : fs::directory_iterator(file().parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
  }
}

#ifdef _WIN32
TEST_F(PreferencesStoreTest, AFileLockedAtStartIsNotOverwrittenOnceTheLockGoes) {
  fs::create_directories(file().parent_path());
  const std::string original = R"({"auth_token":"dpapi:old","data_consent_accepted_v1":true})";
  std::ofstream(file(), std::ios::binary) << original;
  // Another program holds the file with no sharing, as a scanner might.
  HANDLE lock = CreateFileW(file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  auto store = load();
  CloseHandle(lock);
  EXPECT_FALSE(store->containsKey("auth_token"));
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("[preferences] ERROR: ", 0), 0u);
  auto write = store->setBool("data_consent_accepted_v1", false);
  runner_.RunUntilIdle();
  EXPECT_TRUE(write.failed());
  EXPECT_EQ(readFile(file()), original);
  EXPECT_EQ(load()->getString("auth_token"), "dpapi:old");  // the next run reads it
}
#else
TEST_F(PreferencesStoreTest, AFileWithoutReadRightsIsNotOverwritten) {
  fs::create_directories(file().parent_path());
  const std::string original = R"({"auth_token":"old","data_consent_accepted_v1":true})";
  std::ofstream(file(), std::ios::binary) << original;
  // The file stays the test's own and closed; the loading process may write
  // in the folder but not read the file. Root reads everything, so the load
  // runs in a child that gives up root.
  ::chmod(file().c_str(), 0);
  if (::geteuid() == 0) {
    ::chown(dir_.c_str(), 65534, 65534);
    ::chown(file().parent_path().c_str(), 65534, 65534);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    engine::ManualTaskRunner runner;
    async::FakeClock clock;
    async::ScopedRuntime runtime(&runner, &clock);
    std::vector<std::string> console;
    AppLogger::Testing::setConsole([&](const std::string& line) { console.push_back(line); });
    auto store = PreferencesStore::load(file()).get();
    if (store->containsKey("auth_token")) ::_exit(11);
    if (console.size() != 1 || console[0].rfind("[preferences] ERROR: ", 0) != 0) ::_exit(12);
    auto write = store->setString("auth_token", "new");
    runner.RunUntilIdle();
    ::_exit(write.failed() ? 0 : 13);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(file().c_str(), 0600);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no setuid, 11 loaded, 12 not logged, 13 written";
  EXPECT_EQ(readFile(file()), original);
}
#endif

TEST_F(PreferencesStoreTest, TemporaryFilesOfDeadWritersAreRemovedAtLoad) {
  fs::create_directories(file().parent_path());
  auto temp = [&](long pid) {
    fs::path p = file();
    p += ".tmp-" + std::to_string(pid);
    return p;
  };
#ifdef _WIN32
  const long dead = 999999;  // not a multiple of 4: never a Windows process id
#else
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const long live = ::getppid();
  std::ofstream(temp(live)) << R"({"auth_token":"being written"})";
#endif
  std::ofstream(temp(dead)) << R"({"auth_token":"left by a killed writer"})";
  std::ofstream(temp(testing::currentPid())) << "a previous process with this id";
  fs::path unrelated = file();
  unrelated += ".tmp-notes";
  std::ofstream(unrelated) << "not ours";

  auto store = load();
  EXPECT_FALSE(fs::exists(temp(dead)));
  EXPECT_FALSE(fs::exists(temp(testing::currentPid())));
#ifndef _WIN32
  EXPECT_TRUE(fs::exists(temp(live)));
#endif
  EXPECT_TRUE(fs::exists(unrelated));
  await(store->setString("k", "v"));
  EXPECT_EQ(load()->getString("k"), "v");
}

TEST_F(PreferencesStoreTest, AFailedWriteFailsTheCallAndKeepsTheOldValue) {
  auto store = load();
  await(store->setString("k", "old"));
  // A folder where the temporary file would go makes the write fail.
  fs::path temp = file();
  temp += ".tmp-" + std::to_string(testing::currentPid());
  fs::create_directories(temp);
  auto f = store->setString("k", "new");
  runner_.RunUntilIdle();
  ASSERT_TRUE(f.failed());
  EXPECT_EQ(store->getString("k"), "old");
  EXPECT_EQ(nlohmann::json::parse(readFile(file()))["k"], "old");
}

#ifndef _WIN32
TEST_F(PreferencesStoreTest, FileAndFolderAreTheUsersAlone) {
  ::umask(022);
  auto store = load();
  await(store->setString("auth_token", "secret"));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PreferencesStoreTest, DefaultPathFollowsXdgConfig) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* n) -> std::optional<std::string> {
      auto it = vars.find(n);
      return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  EXPECT_EQ(PreferencesStore::defaultPath(env({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
            fs::path("/c/Corvanta/preferences.json"));
  EXPECT_EQ(PreferencesStore::defaultPath(env({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
            fs::path("/h/.config/Corvanta/preferences.json"));
  EXPECT_EQ(PreferencesStore::defaultPath(env({{"HOME", "/h"}})),
            fs::path("/h/.config/Corvanta/preferences.json"));
}

// The payload of generation g: large enough that a write takes a while, and
// self-checking so a torn or mixed file cannot pass.
std::string payload(int g) {
  std::string s = "gen-" + std::to_string(g) + ":";
  while (s.size() < 64 * 1024) s += static_cast<char>('a' + g % 26);
  return s;
}

TEST_F(PreferencesStoreTest, AKillAtAnyPointLeavesTheOldOrTheNewFile) {
  {
    auto store = load();
    await(store->setString("payload", payload(0)));
    await(store->setString("generation", "0"));
  }
  std::mt19937 random(12345);
  int writesSeen = 0;
  int lastGeneration = 0;
  int tornTemps = 0;
  for (int round = 0; round < 80; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child rewrites the file as fast as it can until it is killed;
      // each write is one generation further than the file it started from.
      engine::ManualTaskRunner runner;
      async::FakeClock clock;
      async::ScopedRuntime runtime(&runner, &clock);
      auto f = PreferencesStore::load(file());
      auto store = f.get();
      int g = std::stoi(*store->getString("generation"));
      ::write(ready[1], "r", 1);
      for (;;) {
        ++g;
        // Two writes per generation: the payload (which names g), then the
        // generation key; a torn or mixed file would fail the checks below.
        auto a = store->setString("payload", payload(g));
        auto b = store->setString("generation", std::to_string(g));
        if (a.failed() || b.failed()) ::_exit(3);
      }
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Let the child finish one write of its own (however slow the machine),
    // then kill it at a random point of the writes that follow.
    for (int waited = 0; waited < 10000; waited += 5) {
      auto now = nlohmann::json::parse(readFile(file()), nullptr, false);
      if (!now.is_discarded() && std::stoi(now["generation"].get<std::string>()) > lastGeneration) {
        break;
      }
      ::usleep(5000);
    }
    ::usleep(static_cast<useconds_t>(random() % 60000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own with " << status;
    fs::path temp = file();
    temp += ".tmp-" + std::to_string(child);
    if (fs::exists(temp)) {
      ++tornTemps;
      fs::remove(temp);
    }

    std::string text = readFile(file());
    auto json = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "round " << round << " left a file that does not parse";
    int g = std::stoi(json["generation"].get<std::string>());
    std::string p = json["payload"].get<std::string>();
    // The payload is written first, so it is the generation's or the next.
    EXPECT_TRUE(p == payload(g) || p == payload(g + 1)) << "round " << round;
    EXPECT_GE(g, lastGeneration);
    if (g > lastGeneration) ++writesSeen;
    lastGeneration = g;
  }
  // The kills landed while the child was writing: most rounds moved the file
  // on, and some left a half-written temporary file behind.
  EXPECT_GE(writesSeen, 70);
  EXPECT_GT(tornTemps, 0);
  std::printf("rounds that advanced: %d of 80, killed mid-write: %d\n", writesSeen, tornTemps);
}
#endif

}  // namespace
}  // namespace corvanta
