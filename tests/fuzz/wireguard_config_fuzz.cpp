// Reads arbitrary text as the WireGuard configuration answer: any JSON that
// parses either yields a response or a runtime_error, and the helpers then
// work on whatever it holds.
#include <cstdlib>
#include <stdexcept>

#include "app/features/wireguard/data/wireguard_repository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return 0;
  corvanta::WireguardConfigResponse response;
  try {
    response = corvanta::WireguardConfigResponse::fromJson(body);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const auto& server : response.configs) {
    if (server.config.empty()) std::abort();  // entries without a config are never kept
    (void)server.serverAddress();
    (void)server.dnsServer();
  }
  if (response.configs.empty() && !response.config.empty()) std::abort();
  auto legacy = response.legacyConfig();
  if (legacy.has_value() == response.config.empty()) std::abort();
  (void)response.serverAddress();
  return 0;
}
