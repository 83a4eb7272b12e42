/*
 * Prepares a support message for sending and words what went wrong when it fails. Validation and
 * the request body use the same trimming, so the length is judged on the text that is sent. The
 * rate-limit exception keeps a point in time, and the wait is worked out only when a message is
 * asked for.
 */
#include "app/features/support/data/support_request.h"

#include <cstdint>

#include "app/core/ui/error_messages.h"
#include "corvanta/os/utf16.h"

namespace corvanta {
namespace {

bool isWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// One step through the text: the code point at i and its byte length; an
// invalid byte is a step of one that is never white space.
size_t step(std::string_view text, size_t i, uint32_t& cp, bool& valid) {
  size_t n = os::DecodeUtf8(text, i, cp);
  valid = n != 0;
  return valid ? n : 1;
}

}  // namespace

// One pass: begin stays at the first byte that is not white space, end moves past the last. In "
// ab " they finish at 2 and 4.
std::string trimSupportMessage(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    bool valid = false;
    size_t n = step(text, i, cp, valid);
    if (!valid || !isWhiteSpace(cp)) {
      if (begin == text.size()) begin = i;
      end = i + n;
    }
    i += n;
  }
  // With nothing but white space, begin is still the size and end still 0.
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> validateSupportMessage(std::string_view text) {
  const std::string trimmed = trimSupportMessage(text);
  size_t units = 0;
  for (size_t i = 0; i < trimmed.size();) {
    uint32_t cp = 0;
    bool valid = false;
    i += step(trimmed, i, cp, valid);
    // Code points from 0x10000 up take a surrogate pair in UTF-16, so 1999 letters and one emoji
    // make 2001 units and are refused.
    units += valid && cp >= 0x10000 ? 2 : 1;
  }
  if (units == 0) return std::string(kSupportMessageEmptyText);
  if (units > kSupportMessageMaxLength) return std::string(kSupportMessageTooLongText);
  return std::nullopt;
}

std::string_view supportRequestEmail() { return CORVANTA_SUPPORT_EMAIL; }

nlohmann::ordered_json supportRequestBody(std::string_view deviceId, std::string_view text) {
  std::string message = "[App support]\nDevice ID: ";
  message.append(deviceId).append("\n\n").append(trimSupportMessage(text));
  // The ordered type keeps the members in insertion order; plain nlohmann::json would sort them by
  // name.
  nlohmann::ordered_json body;
  body["email"] = std::string(supportRequestEmail());
  body["message"] = std::move(message);
  body["source"] = "app";
  body["device_id"] = std::string(deviceId);
  return body;
}

SupportRateLimitException::SupportRateLimitException(std::optional<WallTime> nextAvailableAt)
    : std::runtime_error(std::string(kSupportRateLimitedText)),
      next_available_at_(nextAvailableAt) {}

std::string SupportRateLimitException::userMessage(WallTime now) const {
  if (!next_available_at_ || *next_available_at_ < now) return std::string(kSupportRateLimitedText);
  using std::chrono::duration_cast;
  const auto delta = *next_available_at_ - now;
  const int64_t hours = duration_cast<std::chrono::hours>(delta).count();
  const int64_t minutes = duration_cast<std::chrono::minutes>(delta).count();
  // Durations are cut down, not rounded: 90 min 30 s gives 1 hour and 90 minutes, so the rest is
  // 30. A wait of 30 s gives 0 minutes and is shown as 1.
  const int64_t rest = minutes - 60 * hours;
  std::string wait;
  if (hours < 1) {
    wait = std::to_string(minutes < 1 ? 1 : minutes) + " мин";
  } else if (rest < 1) {
    wait = std::to_string(hours) + " ч";
  } else {
    wait = std::to_string(hours) + " ч " + std::to_string(rest) + " мин";
  }
  return "Можно отправить только одно обращение в поддержку в сутки. Следующее — через " + wait +
         ".";
}

std::string supportSendFailureMessage(std::exception_ptr error,
                                      SupportRateLimitException::WallTime now) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found. A null pointer must not be
    // rethrown, so it goes straight to the general text.
    if (error) std::rethrow_exception(error);
  } catch (const SupportRateLimitException& limited) {
    return limited.userMessage(now);
  } catch (...) {
  }
  return uiErrorMessageFromError(error);
}

}  // namespace corvanta
