#include "app/features/home/data/telegram_link_repository.h"

#include <QUrl>
#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/core/logging/app_logger.h"
#include "app/core/platform/url_launcher_client.h"

namespace corvanta {
namespace {

bool opensExternally(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // QUrl gives the scheme in lower case.
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace

async::Future<GenerateDeviceLinkTokenResponse> generateDeviceLinkToken(
    std::shared_ptr<HttpClient> client) {
  auto request = client->post("/api/device/generate-link-token");
  HttpResponse response = co_await request;
  const nlohmann::json& body = response.body;
  // A body labelled as something other than JSON arrives as text; an empty
  // one is no body at all.
  if (body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty())) {
    throw std::runtime_error(std::string(kLinkEmptyAnswerMessage));
  }
  co_return GenerateDeviceLinkTokenResponse::fromJson(body);
}

async::Future<void> openExternalUri(UrlLauncherClient& launcher, std::string address) {
  if (!opensExternally(address)) throw std::runtime_error(std::string(kOpenLinkFailedMessage));
  bool opened = false;
  try {
    auto launch = launcher.launch(std::move(address));
    opened = co_await launch;
  } catch (...) {
    // A missing plug-in or a refused address: to the user the link simply
    // did not open; the cause goes to the log.
    AppLogger::error("open_external_uri", std::current_exception());
  }
  if (!opened) throw std::runtime_error(std::string(kOpenLinkFailedMessage));
}

}  // namespace corvanta
