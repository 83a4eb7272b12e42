#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/auth_state.h"

namespace corvanta {

// How a page comes in (forward) and goes out (reverse). Easing names are
// those of QML's Easing types.
struct PageTransition {
  int forwardMs = 0;
  std::string forwardEasing = "Linear";
  int reverseMs = 0;
  std::string reverseEasing = "Linear";
};

struct RouteSpec {
  std::string location;
  std::string pageUrl;  // the QML page drawn for it
  // The name of the factory that makes the page's controller (see
  // ScreenControllerFactories); empty for a page without one.
  std::string controller;
  PageTransition transition;
};

// Where a navigation ends: the location after redirection and its route, or
// no route (the error page).
struct RouteResolution {
  std::string location;
  std::optional<RouteSpec> route;
};

// The redirect rule: while the start-up check runs everything goes to
// "/splash"; afterwards an authenticated device lives on "/home" and any
// other on "/splash". Nothing when the location may stay.
std::optional<std::string> redirectFor(const AuthState& state, const std::string& location);

// The route table, built for one AuthState. Immutable; a change of state
// builds a new one.
class AppRouter {
 public:
  static constexpr const char* kErrorText =
      "Не удалось открыть экран. Перезапустите приложение. (#1009)";

  explicit AppRouter(AuthState state, std::vector<RouteSpec> routes = defaultRoutes());

  static std::vector<RouteSpec> defaultRoutes();

  const AuthState& authState() const { return state_; }
  // Applies the redirect rule (once: every redirect target is a stable
  // location) and finds the route.
  RouteResolution resolve(const std::string& location) const;
  // Where the table starts: the default location "/", redirected.
  RouteResolution initial() const { return resolve("/"); }

 private:
  AuthState state_;
  std::vector<RouteSpec> routes_;
};

}  // namespace corvanta
