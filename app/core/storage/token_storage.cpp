#include "app/core/storage/token_storage.h"

#include "app/core/storage/secret_protection.h"

namespace corvanta {

async::Future<std::optional<std::string>> TokenStorage::getToken() const {
  auto stored = preferences_->getString(kTokenKey);
  if (!stored) return async::Future<std::optional<std::string>>::FromValue(std::nullopt);
  return async::Future<std::optional<std::string>>::FromValue(unprotectSecret(*stored));
}

async::Future<std::optional<std::string>> TokenStorage::getIdentityBinding() const {
  return async::Future<std::optional<std::string>>::FromValue(preferences_->getString(kBindingKey));
}

async::Future<void> TokenStorage::saveToken(std::string token, std::string identityBinding) {
  // The store outlives this frame: the shared pointer is copied in.
  auto preferences = preferences_;
  co_await preferences->setString(kTokenKey, protectSecret(token));
  co_await preferences->setString(kBindingKey, std::move(identityBinding));
}

async::Future<void> TokenStorage::clearToken() {
  auto preferences = preferences_;
  co_await preferences->remove(kTokenKey);
  co_await preferences->remove(kBindingKey);
}

}  // namespace corvanta
