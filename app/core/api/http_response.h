#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvanta {

// The text of the error a repository raises when an answer it reads arrives
// without a body. One definition for every repository, so that any of them
// can be used together.
inline constexpr std::string_view kEmptyAnswerMessage =
    "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)";

// One answer of the service, as the HTTP client hands it out and as an
// HttpError carries it.
struct HttpResponse {
  int statusCode = 0;
  // Parsed JSON when the server labelled the body as JSON, else the body as a
  // string; null when there was no body.
  nlohmann::json body;
  // The request URI: redirects are not followed (the service sends none), so
  // a 3xx answer is a badResponse like any status outside 200 to 299.
  std::string uri;
};

}  // namespace corvanta
