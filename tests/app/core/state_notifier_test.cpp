/*
 * Checks who is told of a state change, in what order, and when nobody is. The plain StateNotifier
 * reports every assignment, even of an equal record. AuthStateNotifier differs: a call that leaves
 * its record unchanged is silent. Listeners stay registered through the Subscription they get
 * back, and resetting it ends them.
 */
#include "app/core/state_notifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/auth_state.h"

namespace corvanta {
namespace {

// A record with equal fields is still a new record.
struct Counter {
  int value = 0;
  // Since records can be compared, the repeated values below show that the notifier does not use
  // equality to skip a notification.
  friend bool operator==(const Counter&, const Counter&) = default;
};

class CounterNotifier : public StateNotifier<Counter> {
 public:
  CounterNotifier() : StateNotifier(Counter{}) {}
  using StateNotifier::setState;
};

TEST(StateNotifierTest, EveryAssignmentNotifiesInSubscriptionOrder) {
  CounterNotifier notifier;
  std::vector<std::string> seen;
  auto first =
      notifier.listen([&](const Counter& c) { seen.push_back("1:" + std::to_string(c.value)); });
  auto second =
      notifier.listen([&](const Counter& c) { seen.push_back("2:" + std::to_string(c.value)); });
  notifier.setState(Counter{0});  // equal to the current record: still told
  notifier.setState(Counter{5});
  notifier.setState(Counter{5});
  EXPECT_EQ(seen, (std::vector<std::string>{"1:0", "2:0", "1:5", "2:5", "1:5", "2:5"}));
}

TEST(StateNotifierTest, AListenerMayEndOthersWhileBeingTold) {
  CounterNotifier notifier;
  std::vector<std::string> seen;
  // Declared before the first listener so that its lambda can capture it; it is still empty at
  // that point.
  Subscription second;
  auto first = notifier.listen([&](const Counter&) {
    seen.push_back("first");
    second.reset();
  });
  second = notifier.listen([&](const Counter&) { seen.push_back("second"); });
  // The first listener ends the second before its turn comes, so the second must be skipped within
  // this same round.
  notifier.setState(Counter{1});
  first.reset();
  notifier.setState(Counter{2});
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

TEST(AuthStateNotifierTest, OperationsAndNotifications) {
  AuthStateNotifier notifier;
  EXPECT_EQ(notifier.state(), (AuthState{false, false}));
  std::vector<std::string> seen;
  auto a = notifier.listen([&](const AuthState& s) {
    seen.push_back("a" + std::to_string(s.isAuthenticated) + std::to_string(s.isReady));
  });
  auto b = notifier.listen([&](const AuthState&) { seen.push_back("b"); });
  notifier.setLoading();  // (false, false): same record, nobody told
  notifier.setAuthenticated(true);
  notifier.setLoading();  // keeps isAuthenticated
  notifier.setAuthenticated(false);
  // The digits are isAuthenticated, then isReady. setAuthenticated(true) gives 11, setLoading
  // clears only the second digit to give 10, and setAuthenticated(false) sets ready again, giving
  // 01.
  EXPECT_EQ(seen, (std::vector<std::string>{"a11", "b", "a10", "b", "a01", "b"}));
  b.reset();
  notifier.setAuthenticated(true);
  // Were b still subscribed, the last entry would be "b".
  EXPECT_EQ(seen.back(), "a11");
}

}  // namespace
}  // namespace corvanta
