/*
 * Turns JSON values and backend error codes into replies. One table ties each code to its status
 * and default message, and both the lookup and ErrorReply draw on it.
 */
#include "exchange.h"

namespace corvanta::devserver {

ApiReply JsonReply(int status, const Json& body) {
  // dump() throws on strings that aren't valid UTF-8, so text put into a body has to be UTF-8.
  return {status, body.dump(), "application/json"};
}

const std::vector<BackendError>& BackendErrors() {
  // Built once on first use and never changed, so the pointers FindBackendError returns stay valid
  // while the program runs.
  static const std::vector<BackendError> kErrors = {
      {"BAD_REQUEST", 400, "The request body is invalid."},
      {"UNAUTHORIZED", 401, "A valid session token is required."},
      {"DEVICE_BLOCKED", 403, "This device is blocked."},
      {"SESSION_NOT_FOUND", 404, "The session does not exist."},
      {"DEVICE_OWNERSHIP_MISMATCH", 409, "The device belongs to another account."},
      {"DEVICE_LIMIT_REACHED", 403, "The device limit has been reached."},
      {"TELEGRAM_LINK_REQUIRED", 403, "Link the Telegram bot to continue."},
      {"WINTER_DAYS_REQUIRED", 403, "Access has ended for this period."},
      {"INVALID_LINK_TOKEN", 400, "The link token is invalid or has expired."},
      {"BOT_AUTH_FAILED", 403, "Bot authentication failed."},
      {"WIREGUARD_PROVISION_ERROR", 503, "The WireGuard configuration could not be prepared."},
      {"INTERNAL_ERROR", 500, "Internal server error."},
  };
  return kErrors;
}

const BackendError* FindBackendError(std::string_view code) {
  for (const auto& e : BackendErrors()) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

ApiReply ErrorReply(std::string_view code, std::string message) {
  const BackendError* known = FindBackendError(code);
  // An unknown code is still sent as given, with status 500 and whatever message the caller
  // passed. "UNAUTHORIZED" without a message gives 401 and the table's text.
  const int status = known ? known->status : 500;
  if (message.empty() && known) message = std::string(known->message);
  return JsonReply(status, Json{{"error", code}, {"message", message}});
}

}  // namespace corvanta::devserver
