#pragma once

#include <memory>

#include "app/core/async/future.h"
#include "app/features/home/data/me_response.h"

namespace corvanta {

class HttpClient;

// GET "/api/me": the profile identifier and the two optional notices. An
// answer without a body fails with kEmptyAnswerMessage; otherwise the body
// goes through MeResponse::fromJson. HTTP failures pass through unchanged.
async::Future<MeResponse> fetchMe(std::shared_ptr<HttpClient> client);

}  // namespace corvanta
