#pragma once

#include <QtQml/qqmlregistration.h>

#include <QString>
#include <memory>
#include <optional>

#include "app/core/async/future.h"
#include "app/core/router/screen_controller.h"

namespace corvanta {

class UrlLauncherClient;

// The controller of "/splash" (StartupGateScreen.qml): the one-time consent
// to the use of device data, and the start of the device session behind the
// loading view. The page draws `view` and forwards the user's taps here.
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

  // Reads the stored consent: without it the consent card shows and nothing
  // else happens; with it the start begins right after creation.
  explicit StartupGateScreenController(ScreenContext context, QObject* parent = nullptr);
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

  // The address openPrivacyPolicy opens: the service host's privacy page.
  std::string privacyPolicyUrl() const;

 signals:
  void viewChanged();

 protected:
  // Where an attempt to set up the device session begins; the session
  // bootstrap plugs in here. Runs with the loading view showing, never
  // inside the controller's creation.
  virtual void startBootstrap();

 private:
  async::Future<void> storeConsentAndStart();
  async::Future<void> openPrivacyPage();
  // Runs startBootstrap as a deferred task, if the screen still exists then.
  void scheduleBootstrap();
  void setState(bool needsConsent, bool consentDeclined, std::optional<QString> errorText);

  bool needs_consent_ = false;
  bool consent_declined_ = false;
  std::optional<QString> error_text_;
  bool accepting_ = false;
  std::unique_ptr<UrlLauncherClient> url_launcher_;
};

}  // namespace corvanta
