#include "app/core/router/app_router.h"

namespace corvanta {

std::optional<std::string> redirectFor(const AuthState& state, const std::string& location) {
  const char* target = !state.isReady ? "/splash" : state.isAuthenticated ? "/home" : "/splash";
  if (location == target) return std::nullopt;
  return std::string(target);
}

AppRouter::AppRouter(AuthState state, std::vector<RouteSpec> routes)
    : state_(state), routes_(std::move(routes)) {}

std::vector<RouteSpec> AppRouter::defaultRoutes() {
  return {
      {"/splash", "qrc:/corvanta/app/features/auth/presentation/StartupGateScreen.qml", {}},
      {"/home",
       "qrc:/corvanta/app/features/home/presentation/HomeScreen.qml",
       {300, "OutCubic", 220, "InCubic"}},
  };
}

RouteResolution AppRouter::resolve(const std::string& location) const {
  RouteResolution result;
  result.location = redirectFor(state_, location).value_or(location);
  for (const auto& route : routes_) {
    if (route.location == result.location) result.route = route;
  }
  return result;
}

}  // namespace corvanta
