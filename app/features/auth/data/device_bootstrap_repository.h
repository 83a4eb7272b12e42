#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/api/http_response.h"
#include "app/core/async/future.h"
#include "app/core/device/device_metadata.h"

namespace corvanta {

class HttpClient;
class TokenStorage;

// A bootstrap answer that holds no usable token. The text is English on
// purpose: the start-up screen shows its own fixed text, this one only goes
// to the log.
class DeviceBootstrapFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer of POST "/api/device/bootstrap".
struct DeviceBootstrapResponse {
  std::string token;

  // Reads "token" of a JSON object. Anything else fails with
  // DeviceBootstrapFormatError: an answer that is not an object, a "token"
  // that is missing or not text, and an empty one, which would leave the
  // device with a session it cannot present.
  static DeviceBootstrapResponse fromJson(const nlohmann::json& body);
};

// POST "/api/device/bootstrap" with the payload: a new session for this
// device. The token is stored with the payload's session binding key before
// the answer is handed back, so the next request carries it. An answer
// without a body fails with kEmptyAnswerMessage; HTTP failures pass
// through unchanged.
async::Future<DeviceBootstrapResponse> bootstrapDeviceSession(
    std::shared_ptr<HttpClient> client, std::shared_ptr<TokenStorage> tokenStorage,
    DeviceMetadataPayload payload);

// POST "/api/device/metadata" with the payload, for a session that is kept.
// Any 2xx answer will do; its body is not read.
async::Future<void> updateDeviceMetadata(std::shared_ptr<HttpClient> client,
                                         DeviceMetadataPayload payload);

}  // namespace corvanta
