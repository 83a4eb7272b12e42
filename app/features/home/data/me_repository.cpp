#include "app/features/home/data/me_repository.h"

#include "app/core/api/api_client.h"

namespace corvanta {

async::Future<MeResponse> fetchMe(std::shared_ptr<HttpClient> client) {
  auto request = client->get("/api/me");
  HttpResponse response = co_await request;
  const nlohmann::json& body = response.body;
  // A body labelled as something other than JSON arrives as text; an empty
  // one is no body at all.
  if (body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty())) {
    throw std::runtime_error(std::string(kEmptyAnswerMessage));
  }
  co_return MeResponse::fromJson(body);
}

}  // namespace corvanta
