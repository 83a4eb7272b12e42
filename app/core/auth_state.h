#pragma once

#include <optional>

#include "app/core/state_notifier.h"

namespace corvanta {

// Where the device session stands; the route table redirects by it.
struct AuthState {
  bool isAuthenticated = false;  // a session was validated or newly created
  bool isReady = false;          // the start-up check has finished, either way

  AuthState copyWith(std::optional<bool> authenticated = {}, std::optional<bool> ready = {}) const {
    return {authenticated.value_or(isAuthenticated), ready.value_or(isReady)};
  }
  friend bool operator==(const AuthState&, const AuthState&) = default;
};

// AuthState is compared by value by its holder: an operation that leaves the
// record as it was tells nobody, so the route table is rebuilt only when the
// state really changes.
class AuthStateNotifier : public StateNotifier<AuthState> {
 public:
  AuthStateNotifier() : StateNotifier(AuthState{}) {}

  // A bootstrap attempt starts: not ready, authentication unchanged.
  void setLoading() { assign(state().copyWith({}, false)); }
  // A bootstrap attempt (or a session check) ended.
  void setAuthenticated(bool value) { assign(AuthState{value, true}); }

 private:
  void assign(AuthState next) {
    if (next != state()) setState(next);
  }
};

}  // namespace corvanta
