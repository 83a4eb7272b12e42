/*
 * Reads the token and the bot address from a link answer, throwing at the first one that is not a
 * text.
 */
#include "app/features/home/data/telegram_link_response.h"

namespace corvanta {
namespace {

std::string requiredText(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  // Null is refused here, unlike in the profile answer, because is_string() is false for it; an
  // empty text passes.
  if (it == body.end() || !it->is_string()) {
    throw LinkTokenFormatError(std::string("link answer: \"") + key + "\" is not a text");
  }
  return it->get<std::string>();
}

}  // namespace

GenerateDeviceLinkTokenResponse GenerateDeviceLinkTokenResponse::fromJson(
    const nlohmann::json& body) {
  if (!body.is_object()) throw LinkTokenFormatError("link answer: the body is not an object");
  std::string token = requiredText(body, "token");
  return GenerateDeviceLinkTokenResponse(std::move(token), requiredText(body, "bot_url"));
}

}  // namespace corvanta
