#pragma once

#include <QtQml/qqmlregistration.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/future.h"
#include "app/core/router/screen_controller.h"

namespace corvanta {

class DeviceClient;
class DeviceFacts;
class DeviceMetadataPayload;
class HttpError;
class UrlLauncherClient;

// The controller of "/splash" (StartupGateScreen.qml): the one-time consent
// to the use of device data, and the start of the device session behind the
// loading view. The page draws `view` and forwards the user's taps here.
//
// An attempt (bootstrapGuarded) keeps a stored token that still works or
// asks the service for a new device session, loads the VPN configuration and
// stage, marks the app as authenticated and goes to "/home". Every step is
// logged under "startup". An attempt outlives its screen: it finishes against
// the services and the authentication state, and skips every screen step.
class StartupGateScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router with its page")
  Q_PROPERTY(View view READ view NOTIFY viewChanged)
  // The error card's text; empty while no attempt has failed.
  Q_PROPERTY(QString errorText READ errorText NOTIFY viewChanged)

 public:
  // What the page shows; derived from needsConsent, consentDeclined and
  // errorText.
  enum class View {
    // The consent card: consent has not been stored yet.
    Consent,
    // The card after "Отказаться"; nothing was sent or stored.
    Declined,
    // The logo and spinner while the device session is set up.
    Loading,
    // The loading view with the error card of a failed attempt.
    Error,
  };
  Q_ENUM(View)

  // The preferences key of the stored consent (a bool, never reset).
  static constexpr const char* kConsentKey = "data_consent_accepted_v1";
  static constexpr const char* kPrivacyPath = "/privacy";
  // The error card's two texts; neither carries a code. A new device session
  // could not be had:
  static constexpr const char* kServiceUnreachableText =
      "Не удалось подключиться к сервису. Проверьте интернет и повторите.";
  // Anything else stopped the attempt (device metadata, preferences):
  static constexpr const char* kStartFailedText =
      "Не удалось запустить приложение. Проверьте интернет и повторите.";
  // Marks the log tags of HTTP failures of the session check and of the new
  // device session, beside the tags of their other failures.
  static constexpr const char* kHttpFailureSuffix = "_http";

  // Reads the stored consent: without it the consent card shows and nothing
  // else happens; with it the start begins right after creation. The device
  // metadata is assembled from `facts` (the system's own when null).
  explicit StartupGateScreenController(ScreenContext context, QObject* parent = nullptr);
  StartupGateScreenController(ScreenContext context, std::shared_ptr<const DeviceFacts> facts,
                              QObject* parent = nullptr);
  ~StartupGateScreenController() override;

  View view() const;
  QString errorText() const { return error_text_.value_or(QString()); }

  // "Принять и продолжить": stores the consent, then starts. A second tap
  // while the consent is being stored is ignored.
  Q_INVOKABLE void acceptConsent();
  // "Отказаться" and "Вернуться": only swap the cards.
  Q_INVOKABLE void declineConsent();
  Q_INVOKABLE void backToConsent();
  // Opens the service's privacy page in the default browser; a failure is
  // logged ("startup_open_privacy") and otherwise ignored.
  Q_INVOKABLE void openPrivacyPolicy();
  // "Повторить": the error card goes at once and a new attempt follows.
  Q_INVOKABLE void retry();

  // The end of a failed attempt: the loading view gains the error card.
  void showError(QString text);

  // One attempt to set up the device session. Never fails: anything the
  // attempt raises is logged ("startup_bootstrap_unhandled") and, while the
  // screen exists, ends as not authenticated with kStartFailedText.
  async::Future<void> bootstrapGuarded();
  // True while an attempt runs; a second one is not started meanwhile.
  bool bootstrapping() const { return bootstrapping_; }

  // The address openPrivacyPolicy opens: the service host's privacy page.
  std::string privacyPolicyUrl() const;

 signals:
  void viewChanged();

 protected:
  // Starts an attempt (bootstrapGuarded) with the loading view showing;
  // never inside the controller's creation. Ignored while one runs.
  virtual void startBootstrap();

 private:
  // What an attempt works with, copied into each of its frames so that it
  // can finish after the screen has gone.
  struct Services {
    std::shared_ptr<ProviderContainer> providers;
    std::shared_ptr<DeviceClient> device;
    std::shared_ptr<const DeviceFacts> facts;
    std::function<void(const std::string&)> navigate;
  };
  Services services() const;

  // The steps of an attempt. Only bootstrap touches the screen, and only
  // after checking the liveness guard.
  async::Future<void> bootstrap();
  static async::Future<bool> validateExistingSession(Services services,
                                                     DeviceMetadataPayload payload);
  static async::Future<bool> bootstrapNewDeviceSession(Services services,
                                                       DeviceMetadataPayload payload);
  static async::Future<void> syncVpnStage(Services services);
  static void logHttpFailure(const char* tag, const HttpError& error);

  async::Future<void> storeConsentAndStart();
  async::Future<void> openPrivacyPage();
  // Runs startBootstrap as a deferred task, if the screen still exists then.
  void scheduleBootstrap();
  void setState(bool needsConsent, bool consentDeclined, std::optional<QString> errorText);

  bool needs_consent_ = false;
  bool consent_declined_ = false;
  std::optional<QString> error_text_;
  bool accepting_ = false;
  bool bootstrapping_ = false;
  std::shared_ptr<const DeviceFacts> facts_;
  std::unique_ptr<UrlLauncherClient> url_launcher_;
};

}  // namespace corvanta
