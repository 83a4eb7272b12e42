#pragma once

#include <functional>
#include <memory>

#include "app/core/app_lifecycle.h"
#include "app/core/auth_state.h"
#include "app/core/message_bar.h"
#include "app/core/router/app_router.h"
#include "app/core/state_notifier.h"

namespace corvanta {

class HttpClient;
class PreferencesStore;
class TokenStorage;
class VpnNotifier;

// The app-wide shared services, each created on first use and kept for the
// run. The preferences store must be supplied at start (it is loaded
// asynchronously before the UI exists); the route table is rebuilt from the
// authentication state each time that state changes.
class ProviderContainer {
 public:
  using HttpClientFactory =
      std::function<std::shared_ptr<HttpClient>(std::shared_ptr<TokenStorage>)>;

  // How vpnStateProvider makes and ends its controller. The controller lives
  // in a feature this folder does not link, so the app installs both.
  struct VpnNotifierFactory {
    std::function<std::shared_ptr<VpnNotifier>(std::shared_ptr<HttpClient>)> make;
    std::function<void(VpnNotifier&)> dispose;
  };

  // The app passes createHttpClient (the build's settings); tests their own.
  explicit ProviderContainer(HttpClientFactory httpClientFactory);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The start-up override of preferencesProvider.
  void overridePreferences(std::shared_ptr<PreferencesStore> store);

  // preferencesProvider: throws std::logic_error without the override.
  std::shared_ptr<PreferencesStore> preferences();
  // tokenStorageProvider
  std::shared_ptr<TokenStorage> tokenStorage();
  // authStateProvider
  std::shared_ptr<AuthStateNotifier> authState();
  // httpClientProvider
  std::shared_ptr<HttpClient> httpClient();
  // routerProvider
  std::shared_ptr<const AppRouter> router();
  // vpnStateProvider: the one VPN controller, made on first use with the
  // shared HTTP client. It follows that client: a new client instance ends
  // the old controller and makes a new one. Throws std::logic_error before
  // installVpnNotifierFactory.
  std::shared_ptr<VpnNotifier> vpnNotifier();
  void installVpnNotifierFactory(VpnNotifierFactory factory);
  // The application's lifecycle, fed by the app module from the window and
  // the application's activation; starts resumed.
  std::shared_ptr<AppLifecycleNotifier> appLifecycle();
  // The window's message bar, shared by every screen; drawn by MyApp.
  std::shared_ptr<MessageBar> messageBar();
  // Told each time routerProvider yields a new route table.
  [[nodiscard]] Subscription listenRouter(std::function<void(std::shared_ptr<const AppRouter>)> l);

 private:
  struct RouterWatch : StateNotifier<std::shared_ptr<const AppRouter>> {
    RouterWatch() : StateNotifier(nullptr) {}
    using StateNotifier::setState;
  };

  HttpClientFactory http_client_factory_;
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<TokenStorage> token_storage_;
  std::shared_ptr<AuthStateNotifier> auth_state_;
  std::shared_ptr<HttpClient> http_client_;
  bool http_client_made_ = false;
  RouterWatch router_;
  Subscription auth_subscription_;
  VpnNotifierFactory vpn_factory_;
  std::shared_ptr<VpnNotifier> vpn_notifier_;
  std::shared_ptr<HttpClient> vpn_notifier_client_;
  std::shared_ptr<AppLifecycleNotifier> app_lifecycle_ = std::make_shared<AppLifecycleNotifier>();
  std::shared_ptr<MessageBar> message_bar_ = std::make_shared<MessageBar>();
};

}  // namespace corvanta
