/*
 * Decides which page a location leads to for one authentication state. The redirect rule picks the
 * location first, then the table is searched for its route.
 */
#include "app/core/router/app_router.h"

namespace corvanta {

std::optional<std::string> redirectFor(const AuthState& state, const std::string& location) {
  // Readiness is tested first: an authenticated state that is not ready still goes to "/splash".
  const char* target = !state.isReady ? "/splash" : state.isAuthenticated ? "/home" : "/splash";
  if (location == target) return std::nullopt;
  return std::string(target);
}

AppRouter::AppRouter(AuthState state, std::vector<RouteSpec> routes)
    : state_(state), routes_(std::move(routes)) {}

std::vector<RouteSpec> AppRouter::defaultRoutes() {
  // A new screen: its page and controller in features/<feature>/presentation,
  // its route here, its controller factory in app/screen_controllers.cpp.
  return {
      {"/splash", "qrc:/Corvanta/Features/Auth/StartupGateScreen.qml", "StartupGateScreen", {}},
      {"/home",
       "qrc:/Corvanta/Features/Home/HomeScreen.qml",
       "HomeScreen",
       {300, "OutCubic", 220, "InCubic"}},
  };
}

RouteResolution AppRouter::resolve(const std::string& location) const {
  RouteResolution result;
  result.location = redirectFor(state_, location).value_or(location);
  for (const auto& route : routes_) {
    // The search runs on, so the last of two equal locations wins; without a match the route stays
    // empty.
    if (route.location == result.location) result.route = route;
  }
  return result;
}

}  // namespace corvanta
