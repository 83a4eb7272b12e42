#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace corvanta {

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
