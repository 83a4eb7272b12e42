#pragma once

#include <memory>

#include "app/core/async/future.h"

namespace corvanta {

class HttpClient;

// DELETE "/api/me/account", without a body; the answer's body is not read.
// HTTP failures pass through unchanged.
async::Future<void> deleteAccount(std::shared_ptr<HttpClient> client);

}  // namespace corvanta
