#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/http_error.h"
#include "app/core/async/clock.h"
#include "app/core/async/future.h"

namespace corvanta {

class TokenStorage;

struct HttpClientOptions {
  // HTTPS origin without a path, e.g. "https://localhost:8443".
  std::string baseUrl;
  // PEM files of CAs trusted in addition to the system store (a development
  // build's stand-in CA). Certificate checks are never switched off.
  std::vector<std::string> extraCaFiles;
  // Time allowed for the TCP connection and the TLS handshake.
  async::Duration connectTimeout{10000};
};

// The build's settings: the service host and, in a development build, the
// stand-in's CA.
HttpClientOptions defaultHttpClientOptions();

// The one client for the service's JSON API. Every request carries the JSON
// headers and, when a non-empty token is stored, "Authorization: Bearer";
// each is logged ("api_request", then "api_response" or "api_error"). Each
// request is one exchange on its own verified TLS connection and is never
// retried. Every failure is an HttpError. Runs on the UI thread.
class HttpClient {
 public:
  HttpClient(std::shared_ptr<TokenStorage> tokenStorage, HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  async::Future<HttpResponse> get(std::string path);
  async::Future<HttpResponse> post(std::string path,
                                   std::optional<nlohmann::ordered_json> body = std::nullopt);
  async::Future<HttpResponse> del(std::string path,
                                  std::optional<nlohmann::ordered_json> body = std::nullopt);
  // path begins with "/api/"; body, when given, is sent as JSON.
  async::Future<HttpResponse> send(std::string method, std::string path,
                                   std::optional<nlohmann::ordered_json> body = std::nullopt);

  const HttpClientOptions& options() const;

  struct Impl;

 private:
  // Shared with requests in flight, so a request finishes safely even if the
  // client goes first.
  std::shared_ptr<Impl> impl_;
};

std::shared_ptr<HttpClient> createHttpClient(std::shared_ptr<TokenStorage> tokenStorage);
std::shared_ptr<HttpClient> createHttpClient(std::shared_ptr<TokenStorage> tokenStorage,
                                             HttpClientOptions options);

}  // namespace corvanta
