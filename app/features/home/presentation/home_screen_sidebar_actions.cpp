// The sidebar's feature operations: the support form, the account deletion,
// the Telegram link and the update dialog's address.
#include <QUrl>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/core/logging/app_logger.h"
#include "app/core/platform/url_launcher_client.h"
#include "app/core/providers.h"
#include "app/core/ui/error_messages.h"
#include "app/features/home/data/account_repository.h"
#include "app/features/home/data/me_repository.h"
#include "app/features/home/data/telegram_link_repository.h"
#include "app/features/home/presentation/home_screen_controller.h"
#include "app/features/support/data/support_repository.h"

namespace corvanta {
namespace {

constexpr const char* kAccountDeletedText = "Аккаунт удален";

// Throws instead of returning null. The callers in this file call it inside their try blocks, so a
// missing client takes the same log-and-message path as a failed request.
std::shared_ptr<HttpClient> requireHttpClient(ProviderContainer& providers) {
  std::shared_ptr<HttpClient> client = providers.httpClient();
  if (!client) throw std::logic_error("httpClientProvider yielded no client");
  return client;
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text); }

}  // namespace

// validateSupportMessage() returns the complaint to show, so an empty result means the text can be
// sent.
bool HomeScreenController::supportMessageValid() const {
  return !validateSupportMessage(support_message_.toStdString());
}

// The three busy setters below emit only on a real change. Their flags are also the guards that
// stop a second run of the same operation.
void HomeScreenController::setSupportSending(bool sending) {
  if (sending == support_sending_) return;
  support_sending_ = sending;
  emit supportSendingChanged();
}

void HomeScreenController::setDeletingAccount(bool deleting) {
  if (deleting == deleting_account_) return;
  deleting_account_ = deleting;
  emit deletingAccountChanged();
}

void HomeScreenController::setTelegramOpening(bool opening) {
  if (opening == telegram_opening_) return;
  telegram_opening_ = opening;
  emit telegramOpeningChanged();
}

// Created on first use, because it needs the messenger. Without one the result is null and a later
// call tries again, so callers have to check it.
std::shared_ptr<UrlLauncherClient> HomeScreenController::urlLauncher() {
  if (!url_launcher_ && context().messenger) {
    url_launcher_ = std::make_shared<UrlLauncherClient>(context().messenger);
  }
  return url_launcher_;
}

void HomeScreenController::submitSupportMessage() {
  if (support_sending_ || !supportMessageValid()) return;
  async::Detach(runSubmitSupportMessage());
}

async::Future<void> HomeScreenController::runSubmitSupportMessage() {
  // The controller may be destroyed during any co_await below. Members are touched after a wait
  // only once this token has been tested; everything else works on locals.
  auto alive = liveness();
  // Set before the first wait, so a second tap finds it.
  setSupportSending(true);
  // Held by the coroutine itself, so the container outlives a page that closes during the send.
  std::shared_ptr<ProviderContainer> providers = context().providers;
  std::string text = support_message_.toStdString();
  std::exception_ptr failure;
  try {
    std::shared_ptr<HttpClient> client = requireHttpClient(*providers);
    // A device id that is absent or empty is fetched first; a known one skips that request.
    std::string id = device_id_ ? device_id_->toStdString() : std::string();
    if (id.empty()) {
      auto fetching = fetchMe(client);
      MeResponse me = co_await fetching;
      id = me.deviceId();
      // The local id is enough for the send, so a closed page only loses the update of its own id.
      if (alive) setDeviceId(fromUtf8(id));
    }
    // The field as it is now, after the wait; once the page has gone, the
    // text it last had.
    if (alive) text = support_message_.toStdString();
    // The text may have been edited during the fetch, after submitSupportMessage() checked it.
    // submitServiceFeedback() validates again, and a text that has become invalid ends in the
    // handler below.
    auto sending = submitServiceFeedback(client, id, text);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged before the liveness test, so a failure is recorded even when there is no page left to
  // show it.
  if (failure) AppLogger::error("home_submit_support", failure);
  if (!alive) co_return;
  if (failure) {
    // The text stays in the field and the page stays open.
    showMessage(fromUtf8(supportSendFailureMessage(failure, std::chrono::system_clock::now())));
  } else {
    setSupportMessage(QString());
    showMessage(fromUtf8(std::string(kSupportSentText)));
    setSidebarRoute(SidebarRoute::Menu);
  }
  // Lowered last and on both outcomes; left raised, it would make submitSupportMessage() ignore
  // every later tap.
  setSupportSending(false);
}

void HomeScreenController::confirmDeleteAccount() {
  if (deleting_account_) return;
  async::Detach(runConfirmDeleteAccount());
}

async::Future<void> HomeScreenController::runConfirmDeleteAccount() {
  auto alive = liveness();
  auto closing = showDialog(QVariantMap{{QStringLiteral("kind"), QStringLiteral("deleteAccount")}});
  const DialogResult result = co_await closing;
  // Deletion needs an explicit Yes; any other way of closing the dialog ends here with nothing
  // changed.
  if (!alive || result != DialogResult::Yes) co_return;
  auto deleting = deleteAccount();
  co_await deleting;
}

async::Future<void> HomeScreenController::deleteAccount() {
  auto alive = liveness();
  // Tested again because the flag is still down while the dialog is open: if two dialogs were
  // confirmed, the second would stop here.
  if (deleting_account_) co_return;
  setDeletingAccount(true);
  std::shared_ptr<ProviderContainer> providers = context().providers;
  std::exception_ptr failure;
  try {
    // The qualification is needed: inside this member, a plain deleteAccount would find the member
    // itself and not the repository's function.
    auto deleting = corvanta::deleteAccount(requireHttpClient(*providers));
    co_await deleting;
    // The reload decides: a new identity here, or (401) back to "/splash".
    // It handles its own failures.
    if (alive) {
      auto reloading = load();
      co_await reloading;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::error("home_delete_account", failure);
  // The reload is a wait too, and may have led away from this page, so the token is tested once
  // more before the message.
  if (!alive) co_return;
  showMessage(failure ? fromUtf8(uiErrorMessageFromError(failure))
                      : QString::fromUtf8(kAccountDeletedText));
  setDeletingAccount(false);
}

void HomeScreenController::openTelegramBot() {
  if (telegram_opening_) return;
  async::Detach(runOpenTelegramBot());
}

async::Future<void> HomeScreenController::runOpenTelegramBot() {
  auto alive = liveness();
  setTelegramOpening(true);
  std::shared_ptr<ProviderContainer> providers = context().providers;
  // Taken before the first wait, while the controller certainly exists. The shared pointer then
  // keeps the launcher usable until the link has been opened.
  std::shared_ptr<UrlLauncherClient> launcher = urlLauncher();
  std::exception_ptr failure;
  try {
    auto generating = generateDeviceLinkToken(requireHttpClient(*providers));
    const GenerateDeviceLinkTokenResponse link = co_await generating;
    // Not an address at all is the generic failure; an address the app does
    // not open is openExternalUri's own.
    if (!QUrl(QString::fromStdString(link.botUrl()), QUrl::StrictMode).isValid()) {
      throw std::runtime_error("link answer: \"bot_url\" is not an address");
    }
    // A missing launcher is reported only after the address check, and as an exception, so that it
    // is logged and shown like the other failures.
    if (!launcher) throw std::runtime_error(std::string(kOpenLinkFailedMessage));
    // No liveness test here: the link is opened even if the page has closed in the meantime.
    auto opening = openExternalUri(*launcher, link.botUrl());
    co_await opening;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::error("home_open_telegram_bot", failure);
  if (!alive) co_return;
  if (failure) {
    showMessage(fromUtf8(uiErrorMessageFromError(failure)));
  } else {
    // The menu closes only on success; after a failure it stays open beneath the message, ready
    // for another try.
    closeMenu();
  }
  setTelegramOpening(false);
}

// Looks the address up in the open dialogs by id and kind, so an id that belongs to another kind
// of dialog, or to one already closed, opens nothing.
void HomeScreenController::openUpdate(int dialogId) {
  QString address;
  for (const QVariant& item : dialogs()) {
    const QVariantMap entry = item.toMap();
    if (entry.value(QStringLiteral("id")).toInt() == dialogId &&
        entry.value(QStringLiteral("kind")).toString() == QStringLiteral("update")) {
      address = entry.value(QStringLiteral("updateUrl")).toString();
      break;
    }
  }
  std::shared_ptr<UrlLauncherClient> launcher = urlLauncher();
  if (address.isEmpty() || !launcher) return;
  // A failure to open is not shown; the dialog stays open either way. The
  // launcher travels with the call, so it may finish after the page.
  async::Detach(
      [](std::shared_ptr<UrlLauncherClient> launcher, std::string address) -> async::Future<void> {
        // The lambda captures nothing on purpose. Its parameters live in the coroutine frame,
        // while captures would live in the lambda object, which is destroyed at the end of the
        // Detach statement.
        try {
          auto opening = openExternalUri(*launcher, std::move(address));
          co_await opening;
        } catch (...) {
          AppLogger::error("home_open_update", std::current_exception());
        }
      }(std::move(launcher), address.toStdString()));
}

}  // namespace corvanta
