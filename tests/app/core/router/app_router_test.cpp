/*
 * Checks the redirect rule both by itself and through the router that applies it. A router is
 * built for one fixed AuthState, so each state needs its own. Resolving gives the location after
 * the redirect, and a route that is empty when the table has none for it. Only a state that is
 * both authenticated and ready leads to /home.
 */
#include "app/core/router/app_router.h"

#include <gtest/gtest.h>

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
    // The order here is ready, then authenticated, the reverse of AuthState. The call below swaps
    // them back, so {true, false, ...} means ready but not authenticated.
    bool ready, authenticated;
    std::string location;
    // nullopt means the location may stay as it is.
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
  AppRouter partial(AuthState{true, true}, {{"/splash", "qrc:/s.qml", "", {}}});
  // This state sends /splash to /home, which the one-route table lacks. The redirect is still
  // followed: the location names the target and the route is empty, with no fall back to the
  // /splash entry.
  auto r = partial.resolve("/splash");
  EXPECT_EQ(r.location, "/home");
  EXPECT_FALSE(r.route);
}

}  // namespace
}  // namespace corvanta
