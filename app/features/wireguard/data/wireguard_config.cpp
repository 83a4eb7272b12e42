// The configuration answer and its text helpers. No coroutines here, so the
// fuzz build (clang without Qt's async code) can compile this file alone.
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>
#include <stdexcept>

#include "app/features/wireguard/data/wireguard_repository.h"

namespace corvanta {
namespace {

using Json = nlohmann::json;

// PCRE2 keeps its backtracking state on the heap, so a long configuration
// text cannot exhaust the stack the way std::regex can.
std::optional<std::string> firstGroup(const QRegularExpression& re, std::string_view text) {
  auto match = re.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toStdString();
}

[[noreturn]] void wrongType(const std::string& member, const char* expected) {
  throw std::runtime_error("WireGuard config answer: \"" + member + "\" is not " + expected);
}

// A missing or null member reads as nothing; any other type than a string
// fails the whole answer.
std::optional<std::string> optionalString(const Json& object, const char* key,
                                          const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) wrongType(where + key, "a string");
  return it->get<std::string>();
}

WireguardServerConfig serverFromJson(const Json& entry, size_t index) {
  const std::string where = "configs[" + std::to_string(index) + "].";
  WireguardServerConfig server;
  server.config = optionalString(entry, "config", where).value_or("");
  server.id = optionalString(entry, "id", where).value_or("primary");
  // A present but empty endpoint stays empty; serverAddress then reads the
  // config text.
  auto endpoint = optionalString(entry, "endpoint", where);
  server.endpoint = endpoint ? *endpoint : extractEndpoint(server.config).value_or("");
  return server;
}

}  // namespace

std::optional<std::string> extractEndpoint(std::string_view config) {
  static const QRegularExpression kEndpoint(QStringLiteral(R"(Endpoint\s*=\s*(\S+))"));
  return firstGroup(kEndpoint, config);
}

std::optional<std::string> WireguardServerConfig::serverAddress() const {
  if (!endpoint.empty()) return endpoint;
  return extractEndpoint(config);
}

std::optional<std::string> WireguardServerConfig::dnsServer() const {
  static const QRegularExpression kDns(QStringLiteral(R"(DNS\s*=\s*([^\n\r, ]+))"));
  return firstGroup(kDns, config);
}

std::optional<WireguardServerConfig> WireguardConfigResponse::legacyConfig() const {
  if (config.empty()) return std::nullopt;
  return WireguardServerConfig{"legacy", extractEndpoint(config).value_or(""), config};
}

std::optional<std::string> WireguardConfigResponse::serverAddress() const {
  if (configs.empty()) return std::nullopt;
  return configs.front().serverAddress();
}

std::optional<std::chrono::system_clock::time_point> parseLenientIsoDateTime(
    std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  // A blank between date and time is read like the "T".
  if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
  // Qt reads milliseconds; longer fractions (microseconds) are cut to them.
  static const QRegularExpression kLongFraction(QStringLiteral(R"((\.\d{3})\d+)"));
  s.replace(kLongFraction, QStringLiteral("\\1"));
  QDateTime parsed = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  // Without an offset Qt gives local time, as wanted; toMSecsSinceEpoch is
  // the UTC instant either way. The clock's range ends in the years 1677 and
  // 2262; a date beyond is held at that end rather than overflowing.
  using TimePoint = std::chrono::system_clock::time_point;
  using std::chrono::milliseconds;
  const auto ms = parsed.toMSecsSinceEpoch();
  const auto latest = std::chrono::duration_cast<milliseconds>(TimePoint::max().time_since_epoch());
  const auto earliest =
      std::chrono::duration_cast<milliseconds>(TimePoint::min().time_since_epoch());
  if (ms >= latest.count()) return TimePoint::max();
  if (ms <= earliest.count()) return TimePoint::min();
  return TimePoint(milliseconds(ms));
}

WireguardConfigResponse WireguardConfigResponse::fromJson(const Json& body) {
  if (!body.is_object()) {
    throw std::runtime_error("WireGuard config answer: the body is not a JSON object");
  }
  WireguardConfigResponse response;
  if (auto it = body.find("configs"); it != body.end() && it->is_array()) {
    for (size_t i = 0; i < it->size(); ++i) {
      const Json& entry = (*it)[i];
      if (!entry.is_object()) continue;
      auto server = serverFromJson(entry, i);
      if (!server.config.empty()) response.configs.push_back(std::move(server));
    }
  }
  response.config = optionalString(body, "config", "").value_or("");
  if (auto expires = optionalString(body, "access_expires_at", "")) {
    response.accessExpiresAt = parseLenientIsoDateTime(*expires);
  }
  response.accessMode = optionalString(body, "access_mode", "").value_or("full");
  if (response.configs.empty() && !response.config.empty()) {
    response.configs.push_back(WireguardServerConfig{
        "primary", extractEndpoint(response.config).value_or(""), response.config});
  }
  return response;
}

}  // namespace corvanta
