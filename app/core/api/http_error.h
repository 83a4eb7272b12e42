#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/api/http_response.h"

namespace corvanta {

// Why a request failed. The names (httpErrorKindName) go into the log.
enum class HttpErrorKind {
  connectionTimeout,  // no connection within the connect timeout
  sendTimeout,        // sending the request timed out
  receiveTimeout,     // receiving the response timed out
  badCertificate,     // the server's certificate was refused
  badResponse,        // a response arrived with a status outside 200 to 299
  cancel,             // the request was cancelled
  connectionError,    // no connection: no network, refused, name not resolved
  unknown,            // any other failure
};

std::string_view httpErrorKindName(HttpErrorKind kind);
// The bracketed words of the error's text form, e.g. "bad response".
std::string_view httpErrorKindDescription(HttpErrorKind kind);

struct HttpRequestInfo {
  std::string method;
  std::string path;  // as the caller gave it
  std::string uri;   // the full request URI
};

// Every failure of the HTTP client. Its text form is
// "HttpError [<kind description>]: <message>" and never carries a response
// body, a header or a token.
class HttpError : public std::runtime_error {
 public:
  HttpError(HttpErrorKind kind, HttpRequestInfo request, std::optional<HttpResponse> response,
            std::string message, std::string stackTrace = {});

  HttpErrorKind kind() const { return kind_; }
  const HttpRequestInfo& request() const { return request_; }
  const std::optional<HttpResponse>& response() const { return response_; }
  // The client's own text, possibly empty.
  const std::string& message() const { return message_; }
  const std::string& stackTrace() const { return stack_trace_; }

 private:
  HttpErrorKind kind_;
  HttpRequestInfo request_;
  std::optional<HttpResponse> response_;
  std::string message_;
  std::string stack_trace_;
};

// Writes the "api_error" entry of a failed request: extra "path", "uri",
// "type" (the kind's name), "statusCode" (null without a response), then
// "error" and, only when the error carries one, "stack".
void logApiError(const HttpError& error);

}  // namespace corvanta
