#pragma once

#include <memory>
#include <string>

#include "app/core/async/future.h"
#include "app/features/home/data/telegram_link_response.h"

namespace corvanta {

class HttpClient;
class UrlLauncherClient;

// POST "/api/device/generate-link-token" without a body. An answer without a
// body fails with kLinkEmptyAnswerMessage; otherwise the body goes through
// GenerateDeviceLinkTokenResponse::fromJson. HTTP failures pass through.
async::Future<GenerateDeviceLinkTokenResponse> generateDeviceLinkToken(
    std::shared_ptr<HttpClient> client);

// Opens an absolute http or https address with a host through the system's
// default handler. Any other address fails with kOpenLinkFailedMessage and
// never reaches the launcher; so does the launcher's refusal or failure.
// The launcher must outlive the call.
async::Future<void> openExternalUri(UrlLauncherClient& launcher, std::string address);

}  // namespace corvanta
