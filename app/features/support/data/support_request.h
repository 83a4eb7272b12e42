#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvanta {

inline constexpr std::string_view kSupportMessageEmptyText = "Опишите проблему";
inline constexpr std::string_view kSupportMessageTooLongText =
    "Сократите сообщение до 2000 символов";
// In UTF-16 code units, as the service counts.
inline constexpr size_t kSupportMessageMaxLength = 2000;
inline constexpr std::string_view kSupportSentText = "Сообщение отправлено";
// The wait message when the next allowed time is unknown or already past.
inline constexpr std::string_view kSupportRateLimitedText =
    "Можно отправить только одно обращение в поддержку в сутки. Попробуйте позже.";

// The text without leading and trailing white space (Unicode White_Space and
// the byte-order mark). Bytes that are not UTF-8 are kept as they are.
std::string trimSupportMessage(std::string_view text);

// Nothing when the trimmed text has 1 to 2000 UTF-16 code units; otherwise
// the text to show. A byte that is not part of valid UTF-8 counts as one unit.
std::optional<std::string> validateSupportMessage(std::string_view text);

// The placeholder address sent as "email" (a build setting).
std::string_view supportRequestEmail();

// The body of POST "/api/support/requests": "email", "message", "source",
// "device_id", in this order; the message is three header lines (the app
// tag, the device id, an empty line) and then the trimmed text.
nlohmann::ordered_json supportRequestBody(std::string_view deviceId, std::string_view text);

// The service refused a request because of its one-a-day limit. Its what()
// is the wait message without a time.
class SupportRateLimitException : public std::runtime_error {
 public:
  using WallTime = std::chrono::system_clock::time_point;

  explicit SupportRateLimitException(std::optional<WallTime> nextAvailableAt);

  const std::optional<WallTime>& nextAvailableAt() const { return next_available_at_; }
  // The wait until nextAvailableAt as seen at `now`, in whole hours and
  // minutes (at least one minute); the generic text without a time or when
  // the time has passed.
  std::string userMessage(WallTime now) const;

 private:
  std::optional<WallTime> next_available_at_;
};

// What the support form shows for a failed send: the wait message of a
// rate-limit refusal (as seen at `now`), else the coded text of any other
// failure with the default fallback.
std::string supportSendFailureMessage(std::exception_ptr error,
                                      SupportRateLimitException::WallTime now);

}  // namespace corvanta
