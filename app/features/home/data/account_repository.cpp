/*
 * Sends the account deletion request and completes once the answer has arrived.
 */
#include "app/features/home/data/account_repository.h"

#include "app/core/api/api_client.h"

namespace corvanta {

async::Future<void> deleteAccount(std::shared_ptr<HttpClient> client) {
  auto request = client->del("/api/me/account");
  co_await request;
}

}  // namespace corvanta
