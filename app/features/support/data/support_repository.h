#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/async/future.h"
#include "app/features/support/data/support_request.h"

namespace corvanta {

class HttpClient;

// The next allowed time of a 429 answer: "next_available_at" of a JSON
// object body, read as an ISO 8601 date and time (no zone: local time).
// Nothing for any other body, a member that is not a text, or a text that
// does not read as a time.
std::optional<std::chrono::system_clock::time_point> readNextAvailableAt(
    const nlohmann::json& body);

// POST "/api/support/requests" with supportRequestBody(deviceId, text). A
// text that validateSupportMessage refuses fails with std::invalid_argument
// carrying that message, and nothing is sent. A 429 answer fails with
// SupportRateLimitException; every other failure passes through unchanged.
async::Future<void> submitServiceFeedback(std::shared_ptr<HttpClient> client, std::string deviceId,
                                          std::string text);

}  // namespace corvanta
