/*
 * Checks how the container creates, keeps and replaces the objects it hands out. Preferences must
 * be put in before they or the token storage can be read, and later reads give back the same
 * instance. The router is the exception: a change of auth state replaces it and tells the router's
 * listeners.
 */
#include "app/core/providers.h"

#include <gtest/gtest.h>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta {
namespace {

class ProvidersTest : public ::testing::Test {
 protected:
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  // Members are built in this order and destroyed in reverse, so the runtime points at a finished
  // runner and clock, and providers_ is gone before either.
  async::ScopedRuntime runtime_{&runner_, &clock_};
  int clientsMade_ = 0;
  ProviderContainer providers_{[this](std::shared_ptr<TokenStorage>) {
    ++clientsMade_;
    return std::shared_ptr<HttpClient>();
  }};
};

TEST_F(ProvidersTest, PreferencesMustBeSuppliedAtStart) {
  try {
    providers_.preferences();
    FAIL() << "no state error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("supplied at start"), std::string::npos);
  }
  EXPECT_THROW(providers_.tokenStorage(), std::logic_error);

  auto dir =
      std::filesystem::temp_directory_path() / ("corvanta-prov-" + std::to_string(::getpid()));
  // No RunUntilIdle comes first, so the result must not depend on a task still queued on runner_.
  auto store = PreferencesStore::load(dir / "p.json").get();
  providers_.overridePreferences(store);
  EXPECT_EQ(providers_.preferences(), store);
  auto tokens = providers_.tokenStorage();
  EXPECT_EQ(providers_.tokenStorage(), tokens);  // one instance per run
  EXPECT_EQ(tokens->preferences(), store);
  providers_.httpClient();
  providers_.httpClient();
  // The factory returned null, yet the second call did not run it again: a null client still
  // counts as made.
  EXPECT_EQ(clientsMade_, 1);
  std::filesystem::remove_all(dir);
}

TEST_F(ProvidersTest, TheRouteTableIsRebuiltWhenTheAuthStateChanges) {
  auto first = providers_.router();
  EXPECT_EQ(providers_.router(), first);
  EXPECT_EQ(first->initial().location, "/splash");
  std::vector<std::shared_ptr<const AppRouter>> yielded;
  // Registering does not itself call the listener; yielded stays empty until the state really
  // changes.
  auto sub = providers_.listenRouter([&](auto r) { yielded.push_back(r); });

  providers_.authState()->setLoading();  // no change, no new table
  EXPECT_TRUE(yielded.empty());
  providers_.authState()->setAuthenticated(true);
  ASSERT_EQ(yielded.size(), 1u);
  EXPECT_EQ(yielded[0], providers_.router());
  EXPECT_EQ(yielded[0]->initial().location, "/home");
  providers_.authState()->setAuthenticated(false);
  ASSERT_EQ(yielded.size(), 2u);
  EXPECT_EQ(yielded[1]->initial().location, "/splash");
}

}  // namespace
}  // namespace corvanta
