#include "app/core/router/app_router.h"

#include <gtest/gtest.h>

#include "app/core/router/router_host.h"

namespace corvanta {
namespace {

TEST(AppRouterTest, RedirectTable) {
  // AuthState{isAuthenticated, isReady}.
  struct Case {
    AuthState state;
    std::vector<std::string> from;
    std::string to;
  } cases[] = {
      {{false, false}, {"/", "/splash", "/home", "/nowhere"}, "/splash"},
      {{true, false}, {"/", "/splash", "/home", "/nowhere"}, "/splash"},  // loading again
      {{true, true}, {"/", "/splash", "/home", "/nowhere"}, "/home"},
      {{false, true}, {"/", "/splash", "/home", "/nowhere"}, "/splash"},
  };
  for (const auto& c : cases) {
    AppRouter router(c.state);
    for (const auto& location : c.from) {
      auto r = router.resolve(location);
      EXPECT_EQ(r.location, c.to) << location << " auth=" << c.state.isAuthenticated
                                  << " ready=" << c.state.isReady;
      // A location with no route is redirected like any other: never the error page.
      EXPECT_TRUE(r.route) << location;
    }
  }
}

TEST(AppRouterTest, RedirectRuleStaysOnlyOnItsTarget) {
  struct Case {
    bool ready, authenticated;
    std::string location;
    std::optional<std::string> redirect;
  } cases[] = {
      {false, false, "/splash", std::nullopt}, {false, true, "/splash", std::nullopt},
      {false, true, "/home", "/splash"},       {true, true, "/home", std::nullopt},
      {true, true, "/splash", "/home"},        {true, false, "/splash", std::nullopt},
      {true, false, "/home", "/splash"},       {true, false, "/x", "/splash"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redirectFor(AuthState{c.authenticated, c.ready}, c.location), c.redirect)
        << c.location << " ready=" << c.ready << " auth=" << c.authenticated;
  }
}

TEST(AppRouterTest, RoutesAndTheirTransitions) {
  AppRouter ready(AuthState{true, true});
  auto home = ready.initial();
  ASSERT_TRUE(home.route);
  EXPECT_EQ(home.route->transition.forwardMs, 300);
  EXPECT_EQ(home.route->transition.forwardEasing, "OutCubic");
  EXPECT_EQ(home.route->transition.reverseMs, 220);
  EXPECT_EQ(home.route->transition.reverseEasing, "InCubic");

  // A table whose redirect target has no route shows the error page.
  AppRouter partial(AuthState{true, true}, {{"/splash", "qrc:/s.qml", {}}});
  auto r = partial.resolve("/splash");
  EXPECT_EQ(r.location, "/home");
  EXPECT_FALSE(r.route);
}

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
  EXPECT_EQ(host.enterDuration(), 300);
  EXPECT_EQ(host.enterEasing(), "OutCubic");
  EXPECT_EQ(host.exitDuration(), 0);
  EXPECT_FALSE(host.errorPage());

  host.go("/splash");  // redirected back: nothing happens
  EXPECT_EQ(navigated.count(), 2);

  host.setRouter(std::make_shared<AppRouter>(AuthState{false, true}));
  EXPECT_EQ(host.location(), "/splash");
  EXPECT_EQ(host.enterDuration(), 0);
  EXPECT_EQ(host.exitDuration(), 220);
  EXPECT_EQ(host.exitEasing(), "InCubic");

  host.setRouter(std::make_shared<AppRouter>(
      AuthState{true, true}, std::vector<RouteSpec>{{"/splash", "qrc:/s.qml", {}}}));
  EXPECT_TRUE(host.errorPage());
  EXPECT_TRUE(host.pageUrl().isEmpty());
  EXPECT_EQ(host.errorText(), "Не удалось открыть экран. Перезапустите приложение. (#1009)");
}

}  // namespace
}  // namespace corvanta
