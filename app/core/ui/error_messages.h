#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/api/http_error.h"

namespace corvanta {

inline constexpr std::string_view kDefaultErrorFallback =
    "Что-то пошло не так. Попробуйте еще раз.";

// The user-facing text for a failed request: the backend's error code, then
// a Russian message already written by the backend or the client, then a
// message by status, then the fallback with the generic code.
std::string uiErrorMessageFromHttpError(const HttpError& error,
                                        std::string_view fallback = kDefaultErrorFallback);

// The same for any error: HttpError goes the way above; anything else gives
// its own Russian text, else the fallback with the generic code.
std::string uiErrorMessageFromError(std::exception_ptr error,
                                    std::string_view fallback = kDefaultErrorFallback);
std::string uiErrorMessageFromError(const std::exception& error,
                                    std::string_view fallback = kDefaultErrorFallback);

// Helpers, public for their tests.
// The backend's error object from a response body: a parsed object, or text
// that parses as a JSON object; nothing otherwise.
std::optional<nlohmann::json> extractBackendPayload(const nlohmann::json& body);
// Strips one leading "Exception:" and one leading HttpError prefix, then
// trims.
std::string normalizeExceptionText(std::string_view text);
// True when the text holds a letter of the basic Russian alphabet.
bool hasCyrillic(std::string_view text);
// Appends " (#1000)" unless the text already ends with a code.
std::string withCode(std::string_view text);

}  // namespace corvanta
