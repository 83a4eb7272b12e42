#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvanta {

// The link request's own empty-answer text: unlike the other requests' it
// does not say "later".
inline constexpr std::string_view kLinkEmptyAnswerMessage =
    "Сервер вернул пустой ответ. Попробуйте еще раз. (#1007)";
// The system did not open an address, or it was not one the app opens.
inline constexpr std::string_view kOpenLinkFailedMessage =
    "Не удалось открыть ссылку. Попробуйте еще раз. (#1011)";

// A link answer that cannot be read. English on purpose: the caller's coded
// fallback is what the user sees.
class LinkTokenFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer of POST "/api/device/generate-link-token".
class GenerateDeviceLinkTokenResponse {
 public:
  GenerateDeviceLinkTokenResponse(std::string token, std::string botUrl)
      : token_(std::move(token)), botUrl_(std::move(botUrl)) {}

  // "token" and "bot_url" must both be texts; anything else (a missing
  // member, another type, a body that is not an object) throws
  // LinkTokenFormatError.
  static GenerateDeviceLinkTokenResponse fromJson(const nlohmann::json& body);

  const std::string& token() const { return token_; }
  const std::string& botUrl() const { return botUrl_; }

 private:
  std::string token_;
  std::string botUrl_;
};

}  // namespace corvanta
