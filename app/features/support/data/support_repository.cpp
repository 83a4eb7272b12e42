/*
 * Sends a support message and turns a 429 answer into a typed exception that carries the next
 * allowed time, when the body gives one.
 */
#include "app/features/support/data/support_repository.h"

#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/features/wireguard/data/wireguard_repository.h"

namespace corvanta {

std::optional<std::chrono::system_clock::time_point> readNextAvailableAt(
    const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("next_available_at");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return parseLenientIsoDateTime(it->get_ref<const std::string&>());
}

async::Future<void> submitServiceFeedback(std::shared_ptr<HttpClient> client, std::string deviceId,
                                          std::string text) {
  // Thrown inside the coroutine, so the caller meets it on awaiting the future.
  if (auto invalid = validateSupportMessage(text)) throw std::invalid_argument(*invalid);
  // The rate-limit error is raised outside the handler: the HttpError it
  // replaces is only read there.
  std::optional<std::optional<std::chrono::system_clock::time_point>> limited;
  try {
    auto request = client->post("/api/support/requests", supportRequestBody(deviceId, text));
    co_await request;
  } catch (const HttpError& error) {
    const auto& response = error.response();
    if (!response || response->statusCode != 429) throw;
    // The outer optional records that the limit was hit, the inner one whether a time was
    // readable; a 429 without a usable time therefore still raises the exception below.
    limited = readNextAvailableAt(response->body);
  }
  if (limited) throw SupportRateLimitException(*limited);
}

}  // namespace corvanta
