/*
 * Runs TokenStorage over a real preferences file in a temporary folder and checks both what it
 * returns and what reaches the disk. The await helpers drain the manual runner before they read a
 * future, so each save or clear has finished before the file is looked at. fileJson parses the
 * file anew on each call, so the checks on it do not rest on the store's memory.
 */
#include "app/core/storage/token_storage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/storage/secret_protection.h"
#include "corvanta/engine/task_runner.h"
#include "tests/app/core/test_process.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvanta {
namespace {

namespace fs = std::filesystem;

class TokenStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // std::rand() repeats its sequence in each process unless seeded, so the process id keeps
    // parallel test processes apart; the random part separates tests within one process.
    dir_ = fs::temp_directory_path() / ("corvanta-token-" + std::to_string(testing::currentPid()) +
                                        "-" + std::to_string(std::rand()));
    // The folder is not created here: the store has to make it, and its access rights are checked
    // below.
    auto f = PreferencesStore::load(dir_ / "preferences.json");
    prefs_ = f.get();
    storage_ = std::make_unique<TokenStorage>(prefs_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and cannot be used
  // in a function that returns one.
  template <typename T>
  T await(const async::Future<T>& f) {
    runner_.RunUntilIdle();
    EXPECT_TRUE(f.ready());
    return f.get();
  }
  void await(const async::Future<void>& f) {
    runner_.RunUntilIdle();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.ready());
    f.get();
  }
  nlohmann::json fileJson() const {
    std::ifstream in(dir_ / "preferences.json");
    return nlohmann::json::parse(in);
  }

  // The runner, clock and runtime come first so that they outlive the store and the token storage,
  // which are destroyed before them.
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  fs::path dir_;
  std::shared_ptr<PreferencesStore> prefs_;
  std::unique_ptr<TokenStorage> storage_;
};

TEST_F(TokenStorageTest, SaveAndClearMoveBothKeysTogether) {
  EXPECT_EQ(await(storage_->getToken()), std::nullopt);
  EXPECT_EQ(await(storage_->getIdentityBinding()), std::nullopt);

  await(storage_->saveToken("tok-123", "binding-abc"));
  EXPECT_EQ(await(storage_->getToken()), "tok-123");
  EXPECT_EQ(await(storage_->getIdentityBinding()), "binding-abc");
  auto json = fileJson();
  // Only the token's presence is checked, since its stored form depends on the platform; the
  // binding is stored as given and can be compared directly.
  EXPECT_TRUE(json.contains("auth_token"));
  EXPECT_EQ(json["auth_session_identity_binding_v1"], "binding-abc");

  await(storage_->clearToken());
  EXPECT_EQ(await(storage_->getToken()), std::nullopt);
  EXPECT_EQ(await(storage_->getIdentityBinding()), std::nullopt);
  json = fileJson();
  // The keys must be gone, not merely emptied, because an empty stored token still reads as a
  // token.
  EXPECT_FALSE(json.contains("auth_token"));
  EXPECT_FALSE(json.contains("auth_session_identity_binding_v1"));
}

TEST_F(TokenStorageTest, AnEmptyTokenIsStoredAsEmpty) {
  await(storage_->saveToken("", "b"));
  // The result is an optional holding "", distinct from the nullopt that follows clearToken.
  EXPECT_EQ(await(storage_->getToken()), "");
}

TEST_F(TokenStorageTest, TheFileHoldsTheTokenOnlyInItsProtectedForm) {
  await(storage_->saveToken("tok-secret-42", "b"));
  std::string stored = fileJson()["auth_token"];
  EXPECT_EQ(unprotectSecret(stored), "tok-secret-42");
#ifdef _WIN32
  EXPECT_EQ(stored.rfind("dpapi:", 0), 0u);
  EXPECT_EQ(stored.find("tok-secret-42"), std::string::npos);
  // A damaged blob reads as no token rather than as garbage.
  EXPECT_EQ(unprotectSecret("dpapi:AAAA"), std::nullopt);
#else
  // Here the file's rights protect it: the bytes hold the token as it is, in
  // a file and a folder that only the user can open.
  EXPECT_EQ(stored, "tok-secret-42");
  const fs::path file = dir_ / "preferences.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions: 0600 is read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  // No other copy is left beside it (a temporary file of the write).
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // The whole listing is compared, so any extra file in the folder fails the test.
  EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});
}

}  // namespace
}  // namespace corvanta
