/*
 * Gives each failure kind its two spellings and builds and logs the error that carries them. The
 * compact name goes into the log's "type" field, while the spaced description goes into the
 * exception's text. Changing one does not change the other.
 */
#include "app/core/api/http_error.h"

#include "app/core/logging/app_logger.h"

namespace corvanta {

std::string_view httpErrorKindName(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout:
      return "connectionTimeout";
    case HttpErrorKind::sendTimeout:
      return "sendTimeout";
    case HttpErrorKind::receiveTimeout:
      return "receiveTimeout";
    case HttpErrorKind::badCertificate:
      return "badCertificate";
    case HttpErrorKind::badResponse:
      return "badResponse";
    case HttpErrorKind::cancel:
      return "cancel";
    case HttpErrorKind::connectionError:
      return "connectionError";
    case HttpErrorKind::unknown:
      return "unknown";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer. Leaving
  // out a default case lets a compiler warn when a new kind is not handled.
  return "unknown";
}

// The wording can differ from the name by more than spaces: cancel reads "request cancelled" here.
std::string_view httpErrorKindDescription(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout:
      return "connection timeout";
    case HttpErrorKind::sendTimeout:
      return "send timeout";
    case HttpErrorKind::receiveTimeout:
      return "receive timeout";
    case HttpErrorKind::badCertificate:
      return "bad certificate";
    case HttpErrorKind::badResponse:
      return "bad response";
    case HttpErrorKind::cancel:
      return "request cancelled";
    case HttpErrorKind::connectionError:
      return "connection error";
    case HttpErrorKind::unknown:
      return "unknown";
  }
  return "unknown";
}

// The base class is initialised before the members, so message is still whole when the text is
// joined and is moved only afterwards. A badResponse gives "HttpError [bad response]: The request
// returned status 500."
HttpError::HttpError(HttpErrorKind kind, HttpRequestInfo request,
                     std::optional<HttpResponse> response, std::string message,
                     std::string stackTrace)
    : std::runtime_error("HttpError [" + std::string(httpErrorKindDescription(kind)) +
                         "]: " + message),
      kind_(kind),
      request_(std::move(request)),
      response_(std::move(response)),
      message_(std::move(message)),
      stack_trace_(std::move(stackTrace)) {}

void logApiError(const HttpError& error) {
  LogExtra extra{{"path", error.request().path},
                 {"uri", error.request().uri},
                 {"type", std::string(httpErrorKindName(error.kind()))},
                 {"statusCode", error.response() ? nlohmann::json(error.response()->statusCode)
                                                 : nlohmann::json()}};
  // A build without a stack walker has no trace: then there is no "stack"
  // member at all rather than an empty one.
  std::optional<std::string> stack;
  if (!error.stackTrace().empty()) stack = error.stackTrace();
  AppLogger::error("api_error", error, stack, extra);
}

}  // namespace corvanta
