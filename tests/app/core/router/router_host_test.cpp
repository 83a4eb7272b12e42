/*
 * Takes one RouterHost through a series of auth states, giving it a new router for each, and
 * counts its navigated signals. The signal follows a change of resolved location, not a change of
 * table. Each step starts from the page the previous one left, so their order matters.
 */
#include "app/core/router/router_host.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(RouterHostTest, KeepsThePageWhileItsLocationStays) {
  RouterHost host;
  struct {
    int n = 0;
    int count() const { return n; }
  } navigated;
  QObject::connect(&host, &RouterHost::navigated, [&] { ++navigated.n; });
  host.setRouter(std::make_shared<AppRouter>(AuthState{false, false}));
  EXPECT_EQ(host.location(), "/splash");
  EXPECT_EQ(navigated.count(), 1);

  // Loading again, then failed: a new table each time, same location.
  host.setRouter(std::make_shared<AppRouter>(AuthState{false, false}));
  host.setRouter(std::make_shared<AppRouter>(AuthState{false, true}));
  EXPECT_EQ(navigated.count(), 1);

  host.setRouter(std::make_shared<AppRouter>(AuthState{true, true}));
  EXPECT_EQ(navigated.count(), 2);
  EXPECT_EQ(host.location(), "/home");
  // Entering /home plays its forward transition, while /splash leaves at once with a duration of
  // 0.
  EXPECT_EQ(host.enterDuration(), 300);
  EXPECT_EQ(host.enterEasing(), "OutCubic");
  EXPECT_EQ(host.exitDuration(), 0);
  EXPECT_FALSE(host.errorPage());

  host.go("/splash");  // redirected back: nothing happens
  EXPECT_EQ(navigated.count(), 2);

  host.setRouter(std::make_shared<AppRouter>(AuthState{false, true}));
  EXPECT_EQ(host.location(), "/splash");
  EXPECT_EQ(host.enterDuration(), 0);
  // On the way back the page being left supplies the animation: the reverse values of /home, 220
  // and InCubic.
  EXPECT_EQ(host.exitDuration(), 220);
  EXPECT_EQ(host.exitEasing(), "InCubic");

  host.setRouter(std::make_shared<AppRouter>(
      AuthState{true, true}, std::vector<RouteSpec>{{"/splash", "qrc:/s.qml", "", {}}}));
  EXPECT_TRUE(host.errorPage());
  EXPECT_TRUE(host.pageUrl().isEmpty());
  EXPECT_EQ(host.errorText(), "Не удалось открыть экран. Перезапустите приложение. (#1009)");
}

}  // namespace
}  // namespace corvanta
