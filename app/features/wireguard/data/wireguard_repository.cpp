/*
 * Fetches the configuration answer and parses it; a null body is turned away first, so
 * kEmptyAnswerMessage replaces the complaint fromJson would raise.
 */
#include "app/features/wireguard/data/wireguard_repository.h"

#include <stdexcept>

#include "app/core/api/api_client.h"

namespace corvanta {

async::Future<WireguardConfigResponse> fetchWireguardConfig(std::shared_ptr<HttpClient> client) {
  HttpResponse response = co_await client->get("/api/wireguard/config");
  if (response.body.is_null()) throw std::runtime_error(std::string(kEmptyAnswerMessage));
  co_return WireguardConfigResponse::fromJson(response.body);
}

}  // namespace corvanta
