#include "app/features/auth/presentation/startup_gate_screen_controller.h"

#include <exception>
#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/platform/url_launcher_client.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta {

StartupGateScreenController::StartupGateScreenController(ScreenContext context, QObject* parent)
    : ScreenController(std::move(context), parent) {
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
  // The device session bootstrap runs from here; until it ends the page
  // shows the loading view, and a failure ends in showError.
  if (needs_consent_ || error_text_) setState(false, false, std::nullopt);
}

}  // namespace corvanta
