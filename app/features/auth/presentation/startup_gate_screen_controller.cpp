#include "app/features/auth/presentation/startup_gate_screen_controller.h"

#include <exception>
#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/core/async/runtime.h"
#include "app/core/device/device_metadata.h"
#include "app/core/device/system_device_facts.h"
#include "app/core/logging/app_logger.h"
#include "app/core/logging/stack_trace.h"
#include "app/core/platform/device_client.h"
#include "app/core/platform/url_launcher_client.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/features/auth/data/device_bootstrap_repository.h"
#include "app/features/home/data/me_repository.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta {

namespace {

constexpr const char* kHomeLocation = "/home";

void logStartup(std::string_view event, const LogExtra& extra = {}) {
  AppLogger::log("startup", event, extra);
}

void logFailure(std::string_view tag, std::exception_ptr error) {
  AppLogger::error(tag, std::move(error), currentStackTrace());
}

std::shared_ptr<HttpClient> requireHttpClient(ProviderContainer& providers) {
  std::shared_ptr<HttpClient> client = providers.httpClient();
  if (!client) throw std::logic_error("httpClientProvider yielded no client");
  return client;
}

}  // namespace

StartupGateScreenController::StartupGateScreenController(ScreenContext context, QObject* parent)
    : StartupGateScreenController(std::move(context), nullptr, parent) {}

StartupGateScreenController::StartupGateScreenController(ScreenContext context,
                                                         std::shared_ptr<const DeviceFacts> facts,
                                                         QObject* parent)
    : ScreenController(std::move(context), parent),
      facts_(facts ? std::move(facts) : systemDeviceFacts()) {
  const std::optional<bool> accepted =
      this->context().providers->preferences()->getBool(kConsentKey);
  if (accepted.value_or(false)) {
    scheduleBootstrap();
  } else {
    needs_consent_ = true;
  }
}

StartupGateScreenController::~StartupGateScreenController() = default;

StartupGateScreenController::View StartupGateScreenController::view() const {
  if (needs_consent_) return consent_declined_ ? View::Declined : View::Consent;
  return error_text_ ? View::Error : View::Loading;
}

void StartupGateScreenController::setState(bool needsConsent, bool consentDeclined,
                                           std::optional<QString> errorText) {
  needs_consent_ = needsConsent;
  consent_declined_ = consentDeclined;
  error_text_ = std::move(errorText);
  // Every change notifies, like the other state holders: the page redraws
  // from view and errorText alone.
  emit viewChanged();
}

void StartupGateScreenController::acceptConsent() {
  if (accepting_ || !needs_consent_) return;
  async::Detach(storeConsentAndStart());
}

async::Future<void> StartupGateScreenController::storeConsentAndStart() {
  auto alive = liveness();
  accepting_ = true;
  std::shared_ptr<PreferencesStore> preferences = context().providers->preferences();
  try {
    co_await preferences->setBool(kConsentKey, true);
  } catch (...) {
    // The user did consent; only remembering it failed (an unwritable
    // preferences file). The start goes on rather than leaving a button
    // that does nothing; the card comes back on the next start.
    AppLogger::error("startup_accept_consent", std::current_exception());
  }
  if (!alive) co_return;
  accepting_ = false;
  setState(false, false, std::nullopt);
  startBootstrap();
}

void StartupGateScreenController::declineConsent() {
  if (!needs_consent_ || accepting_) return;
  setState(true, true, error_text_);
}

void StartupGateScreenController::backToConsent() {
  if (!needs_consent_) return;
  setState(true, false, error_text_);
}

std::string StartupGateScreenController::privacyPolicyUrl() const {
  std::shared_ptr<HttpClient> client = context().providers->httpClient();
  const std::string origin =
      client ? client->options().baseUrl : defaultHttpClientOptions().baseUrl;
  return origin + kPrivacyPath;
}

void StartupGateScreenController::openPrivacyPolicy() { async::Detach(openPrivacyPage()); }

async::Future<void> StartupGateScreenController::openPrivacyPage() {
  try {
    if (!context().messenger) throw std::runtime_error("No channel to the URL launcher.");
    if (!url_launcher_) url_launcher_ = std::make_unique<UrlLauncherClient>(context().messenger);
    // The client copies its channel into the call, so the call may outlive
    // this screen; whether the browser took the address is not checked.
    co_await url_launcher_->launch(privacyPolicyUrl());
  } catch (...) {
    AppLogger::error("startup_open_privacy", std::current_exception());
  }
}

void StartupGateScreenController::retry() {
  if (!error_text_) return;
  setState(needs_consent_, consent_declined_, std::nullopt);
  scheduleBootstrap();
}

void StartupGateScreenController::showError(QString text) {
  setState(needs_consent_, consent_declined_, std::move(text));
}

void StartupGateScreenController::scheduleBootstrap() {
  async::CurrentExecutor().PostTask([this, alive = liveness()] {
    if (alive) startBootstrap();
  });
}

void StartupGateScreenController::startBootstrap() {
  if (bootstrapping_) return;
  if (needs_consent_ || error_text_) setState(false, false, std::nullopt);
  async::Detach(bootstrapGuarded());
}

StartupGateScreenController::Services StartupGateScreenController::services() const {
  Services s;
  s.providers = context().providers;
  if (context().messenger) s.device = std::make_shared<DeviceClient>(context().messenger);
  s.facts = facts_;
  s.navigate = context().navigate;
  return s;
}

async::Future<void> StartupGateScreenController::bootstrapGuarded() {
  auto alive = liveness();
  if (bootstrapping_) co_return;
  bootstrapping_ = true;
  std::shared_ptr<ProviderContainer> providers = context().providers;
  std::exception_ptr failure;
  try {
    auto attempt = bootstrap();
    co_await attempt;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) bootstrapping_ = false;
  if (!failure) co_return;
  logFailure("startup_bootstrap_unhandled", failure);
  if (!alive) co_return;
  providers->authState()->setAuthenticated(false);
  // Not authenticated keeps "/splash", and with it this screen and its state.
  showError(QString::fromUtf8(kStartFailedText));
}

async::Future<void> StartupGateScreenController::bootstrap() {
  auto alive = liveness();
  const Services s = services();
  logStartup("bootstrap_start");
  s.providers->authState()->setLoading();

  auto loading = loadDeviceMetadataPayload(s.device, s.providers->preferences(), s.facts);
  const DeviceMetadataPayload payload = co_await loading;
  const std::string binding = payload.sessionBindingKey();
  std::shared_ptr<TokenStorage> tokens = s.providers->tokenStorage();
  auto tokenRead = tokens->getToken();
  const std::optional<std::string> token = co_await tokenRead;
  auto bindingRead = tokens->getIdentityBinding();
  const std::optional<std::string> storedBinding = co_await bindingRead;
  const bool hasToken = token && !token->empty();
  const bool hasBinding = storedBinding && !storedBinding->empty();
  const bool matches = storedBinding && *storedBinding == binding;
  logStartup("local_token_checked", {{"hasSessionToken", hasToken},
                                     {"hasIdentityBinding", hasBinding},
                                     {"sessionMatchesDevice", matches},
                                     {"stableIdSource", payload.stableIdSource()},
                                     {"deviceIntegrityStatus", payload.deviceIntegrityStatus()}});

  bool valid = false;
  if (hasToken && matches) {
    auto check = validateExistingSession(s, payload);
    valid = co_await check;
    logStartup("existing_session_validated", {{"valid", valid}});
  } else if (hasToken) {
    // A token issued for another device is never presented: the service
    // would tie this device to that session.
    logStartup("local_token_identity_mismatch", {{"hasIdentityBinding", hasBinding}});
    auto clearing = tokens->clearToken();
    co_await clearing;
  }

  if (!valid) {
    auto newSession = bootstrapNewDeviceSession(s, payload);
    const bool ready = co_await newSession;
    logStartup("new_device_session_bootstrap_finished", {{"ready", ready}});
    if (!ready) {
      s.providers->authState()->setAuthenticated(false);
      logStartup("bootstrap_failed");
      if (alive) showError(QString::fromUtf8(kServiceUnreachableText));
      co_return;
    }
  }

  auto vpn = syncVpnStage(s);
  co_await vpn;
  s.providers->authState()->setAuthenticated(true);
  logStartup("bootstrap_success");
  if (alive && s.navigate) s.navigate(kHomeLocation);
}

async::Future<bool> StartupGateScreenController::validateExistingSession(
    Services services, DeviceMetadataPayload payload) {
  std::shared_ptr<HttpClient> client;
  bool unauthorized = false;
  try {
    client = requireHttpClient(*services.providers);
    auto check = fetchMe(client);
    co_await check;
  } catch (const HttpError& error) {
    logHttpFailure("startup_validate_session", error);
    const auto& response = error.response();
    unauthorized = response && response->statusCode == 401;
    if (!unauthorized) co_return true;
  } catch (...) {
    // Not the service refusing the session (an answer that cannot be
    // read): the stored session is kept.
    logFailure("startup_validate_session", std::current_exception());
    co_return true;
  }
  if (unauthorized) {
    auto clearing = services.providers->tokenStorage()->clearToken();
    co_await clearing;
    co_return false;
  }
  try {
    auto update = updateDeviceMetadata(client, std::move(payload));
    co_await update;
  } catch (...) {
    logFailure("startup_update_device_metadata", std::current_exception());
  }
  co_return true;
}

async::Future<bool> StartupGateScreenController::bootstrapNewDeviceSession(
    Services services, DeviceMetadataPayload payload) {
  try {
    auto client = requireHttpClient(*services.providers);
    auto request =
        bootstrapDeviceSession(std::move(client), services.providers->tokenStorage(), payload);
    co_await request;
    co_return true;
  } catch (const HttpError& error) {
    logHttpFailure("startup_bootstrap_device", error);
  } catch (...) {
    // An empty answer, a token that is not text, a storage failure.
    logFailure("startup_bootstrap_device", std::current_exception());
  }
  co_return false;
}

async::Future<void> StartupGateScreenController::syncVpnStage(Services services) {
  // Neither step stops the start: the home screen shows the VPN as it is.
  logStartup("vpn_load_config_start");
  try {
    auto load = services.providers->vpnNotifier()->loadConfig();
    co_await load;
    logStartup("vpn_load_config_done");
  } catch (...) {
    logFailure("startup_vpn_load_config", std::current_exception());
  }
  logStartup("vpn_sync_stage_start");
  try {
    auto sync = services.providers->vpnNotifier()->syncStage();
    co_await sync;
    logStartup("vpn_sync_stage_done");
  } catch (...) {
    logFailure("startup_vpn_sync_stage", std::current_exception());
  }
}

void StartupGateScreenController::logHttpFailure(const char* tag, const HttpError& error) {
  const auto& response = error.response();
  LogExtra extra = {{"statusCode", response ? LogExtra(response->statusCode) : LogExtra(nullptr)},
                    {"type", std::string(httpErrorKindName(error.kind()))}};
  std::optional<std::string> stack;
  if (!error.stackTrace().empty()) stack = error.stackTrace();
  AppLogger::error(std::string(tag) + kHttpFailureSuffix, error, stack, extra);
}

}  // namespace corvanta
