/*
 * Opens a device session and updates its metadata through the shared HTTP client. Bootstrapping
 * runs strictly in sequence: post the payload, check and parse the answer, save the token, then
 * return it. A failure at one step stops the later ones, so a rejected answer never reaches the
 * token storage.
 */
#include "app/features/auth/data/device_bootstrap_repository.h"

#include "app/core/api/api_client.h"
#include "app/core/storage/token_storage.h"

namespace corvanta {

namespace {

std::shared_ptr<HttpClient> requireClient(std::shared_ptr<HttpClient> client) {
  if (!client) throw std::logic_error("the device session needs the shared HTTP client");
  return client;
}

// A body labelled as something other than JSON arrives as text; an empty one
// is no body at all.
bool isEmptyBody(const nlohmann::json& body) {
  // The type test has to come first, because get_ref throws when the value is not a string.
  return body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty());
}

}  // namespace

DeviceBootstrapResponse DeviceBootstrapResponse::fromJson(const nlohmann::json& body) {
  if (!body.is_object()) throw DeviceBootstrapFormatError("bootstrap answer: not a JSON object");
  auto it = body.find("token");
  if (it == body.end() || !it->is_string()) {
    throw DeviceBootstrapFormatError("bootstrap answer: \"token\" is not a text");
  }
  std::string token = it->get<std::string>();
  if (token.empty()) throw DeviceBootstrapFormatError("bootstrap answer: \"token\" is empty");
  return {std::move(token)};
}

async::Future<DeviceBootstrapResponse> bootstrapDeviceSession(
    std::shared_ptr<HttpClient> client, std::shared_ptr<TokenStorage> tokenStorage,
    DeviceMetadataPayload payload) {
  client = requireClient(std::move(client));
  if (!tokenStorage) throw std::logic_error("the device session needs the token storage");
  auto request = client->post("/api/device/bootstrap", payload.toJson());
  HttpResponse response = co_await request;
  // Tested before parsing, since fromJson would report a missing body as a format error instead.
  if (isEmptyBody(response.body)) {
    throw std::runtime_error(std::string(kEmptyAnswerMessage));
  }
  DeviceBootstrapResponse answer = DeviceBootstrapResponse::fromJson(response.body);
  // The payload is a by-value parameter, so it is still alive here after the request was awaited.
  auto saving = tokenStorage->saveToken(answer.token, payload.sessionBindingKey());
  // Waiting here means a failed save fails the whole bootstrap.
  co_await saving;
  co_return answer;
}

async::Future<void> updateDeviceMetadata(std::shared_ptr<HttpClient> client,
                                         DeviceMetadataPayload payload) {
  client = requireClient(std::move(client));
  auto request = client->post("/api/device/metadata", payload.toJson());
  co_await request;
}

}  // namespace corvanta
