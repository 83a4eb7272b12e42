#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/async/future.h"

namespace corvanta {

class HttpClient;

// The text of the error raised when the configuration request is answered
// without a body.
inline constexpr std::string_view kEmptyAnswerMessage =
    "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)";

// One server of the configuration answer.
struct WireguardServerConfig {
  std::string id;        // "primary" / "legacy" for entries the app makes
  std::string endpoint;  // may be empty
  std::string config;

  // `endpoint` when it is not empty, else the Endpoint line of `config`.
  std::optional<std::string> serverAddress() const;
  // The first address of the DNS line of `config`.
  std::optional<std::string> dnsServer() const;
};

// The answer of GET "/api/wireguard/config".
struct WireguardConfigResponse {
  std::string config;
  // Only entries with a configuration text. An answer that carries just the
  // top-level config reads as one "primary" entry made from it.
  std::vector<WireguardServerConfig> configs;
  std::string accessMode = "full";
  std::optional<std::chrono::system_clock::time_point> accessExpiresAt;  // UTC instant

  // The top-level config as an entry of its own ("legacy"); nothing when it
  // is empty. The connect tries this one only.
  std::optional<WireguardServerConfig> legacyConfig() const;
  // The first entry's address, for the log.
  std::optional<std::string> serverAddress() const;

  // Members may be missing or null. Throws std::runtime_error (naming the
  // member) on a member of the wrong type or a body that is not an object;
  // an expiry that does not read as a date is no expiry, never a failure.
  static WireguardConfigResponse fromJson(const nlohmann::json& body);
};

// The first group of the first match of "Endpoint\s*=\s*(\S+)" anywhere in
// the text (case-sensitive).
std::optional<std::string> extractEndpoint(std::string_view config);

// Reads "access_expires_at": ISO 8601 date, optional time with optional
// fraction, optional "Z" or numeric offset; no offset means local time.
// Nothing when the text does not read as one.
std::optional<std::chrono::system_clock::time_point> parseLenientIsoDateTime(std::string_view text);

// GET "/api/wireguard/config". The client's HttpError passes through; an
// answer without a body fails with kEmptyAnswerMessage (std::runtime_error);
// a body that does not parse fails as fromJson does.
async::Future<WireguardConfigResponse> fetchWireguardConfig(std::shared_ptr<HttpClient> client);

}  // namespace corvanta
