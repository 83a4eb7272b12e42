#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/async/future.h"
#include "app/core/storage/preferences_store.h"

namespace corvanta {

// The session token and the device binding it was issued for, kept together
// in the preferences store. The token is a secret: it passes through
// protectSecret before it is stored.
class TokenStorage {
 public:
  static constexpr const char* kTokenKey = "auth_token";
  static constexpr const char* kBindingKey = "auth_session_identity_binding_v1";

  explicit TokenStorage(std::shared_ptr<PreferencesStore> preferences)
      : preferences_(std::move(preferences)) {}

  async::Future<std::optional<std::string>> getToken() const;
  async::Future<std::optional<std::string>> getIdentityBinding() const;
  // Writes the token, then the binding.
  async::Future<void> saveToken(std::string token, std::string identityBinding);
  // Removes the token, then the binding.
  async::Future<void> clearToken();

  const std::shared_ptr<PreferencesStore>& preferences() const { return preferences_; }

 private:
  std::shared_ptr<PreferencesStore> preferences_;
};

}  // namespace corvanta
