/*
 * Builds the app's shared services on demand and hands back the same instances afterwards. The
 * getters pull on one another: the VPN controller needs the HTTP client, which needs the token
 * storage, which needs the preferences, so the store has to be supplied before those three are
 * read. The route table hangs on the authentication state instead, and is renewed from it once it
 * exists.
 */
#include "app/core/providers.h"

#include <stdexcept>

#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"

namespace corvanta {

ProviderContainer::ProviderContainer(HttpClientFactory httpClientFactory)
    : http_client_factory_(std::move(httpClientFactory)) {}

ProviderContainer::~ProviderContainer() {
  // Runs before the members go, so the controller still has its HTTP client while it is ended.
  if (vpn_notifier_ && vpn_factory_.dispose) vpn_factory_.dispose(*vpn_notifier_);
}

void ProviderContainer::overridePreferences(std::shared_ptr<PreferencesStore> store) {
  preferences_ = std::move(store);
  // What was built from an earlier store is built again on next use.
  token_storage_.reset();
  http_client_.reset();
  http_client_made_ = false;
}

std::shared_ptr<PreferencesStore> ProviderContainer::preferences() {
  if (!preferences_) {
    throw std::logic_error(
        "preferencesProvider was read before the preferences store was supplied at start");
  }
  return preferences_;
}

std::shared_ptr<TokenStorage> ProviderContainer::tokenStorage() {
  if (!token_storage_) token_storage_ = std::make_shared<TokenStorage>(preferences());
  return token_storage_;
}

std::shared_ptr<AuthStateNotifier> ProviderContainer::authState() {
  if (!auth_state_) {
    auth_state_ = std::make_shared<AuthStateNotifier>();
    auth_subscription_ = auth_state_->listen([this](const AuthState& state) {
      // Only once someone has asked for the route table is there one to renew.
      if (router_.state()) router_.setState(std::make_shared<const AppRouter>(state));
    });
  }
  return auth_state_;
}

std::shared_ptr<HttpClient> ProviderContainer::httpClient() {
  if (!http_client_made_) {
    http_client_ = http_client_factory_(tokenStorage());
    // Set only after the factory returns: a throw is tried again on the next call, while a null
    // client counts as made.
    http_client_made_ = true;
  }
  return http_client_;
}

std::shared_ptr<const AppRouter> ProviderContainer::router() {
  // Calling authState() here also subscribes to it, so later changes replace this table. Listeners
  // hear of this first table too.
  if (!router_.state()) router_.setState(std::make_shared<const AppRouter>(authState()->state()));
  return router_.state();
}

void ProviderContainer::installVpnNotifierFactory(VpnNotifierFactory factory) {
  vpn_factory_ = std::move(factory);
}

std::shared_ptr<VpnNotifier> ProviderContainer::vpnNotifier() {
  if (!vpn_factory_.make) {
    throw std::logic_error("vpnStateProvider was read before its factory was installed");
  }
  std::shared_ptr<HttpClient> client = httpClient();
  // Holding the old client keeps its address from being reused, so equal pointers really mean the
  // same client.
  if (vpn_notifier_ && vpn_notifier_client_ == client) return vpn_notifier_;
  if (vpn_notifier_ && vpn_factory_.dispose) vpn_factory_.dispose(*vpn_notifier_);
  vpn_notifier_ = vpn_factory_.make(client);
  vpn_notifier_client_ = std::move(client);
  return vpn_notifier_;
}

std::shared_ptr<AppLifecycleNotifier> ProviderContainer::appLifecycle() { return app_lifecycle_; }

std::shared_ptr<MessageBar> ProviderContainer::messageBar() { return message_bar_; }

Subscription ProviderContainer::listenRouter(
    std::function<void(std::shared_ptr<const AppRouter>)> listener) {
  return router_.listen(
      [listener = std::move(listener)](const std::shared_ptr<const AppRouter>& r) { listener(r); });
}

}  // namespace corvanta
