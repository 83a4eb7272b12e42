/*
 * Checks the parts of a support request that need no server: the length rule, the JSON body, the
 * wait text after a rate limit and the choice of message when sending fails. The functions get
 * their input directly, and the current time is passed in as a fixed instant, so the results don't
 * depend on when the tests run. The wait text is tested first on the exception itself and then
 * through the function that picks the message for a failure.
 */
#include "app/features/support/data/support_request.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/api/http_error.h"
#include "app/features/home/data/me_response.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// The unit is a whole UTF-8 string and not a char, so letters and emoji of several bytes can be
// repeated.
std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(SupportRequestTest, ValidatesTheTrimmedLengthInUtf16Units) {
  const std::string empty(kSupportMessageEmptyText);
  const std::string tooLong(kSupportMessageTooLongText);
  struct Case {
    const char* name;
    std::string text;
    // No value means that the text is accepted.
    std::optional<std::string> expected;
  };
  // Length is counted neither in bytes nor in characters: 2000 Cyrillic letters take 4000 bytes of
  // UTF-8 and pass, while 1000 emoji and one letter are 1001 characters but 1000 * 2 + 1 = 2001
  // units and fail. Blanks at the ends, Unicode ones included, are removed before counting, so
  // they can't push a text over the limit.
  const Case cases[] = {
      {"empty", "", empty},
      {"ASCII blanks and line breaks", " \t\r\n ", empty},
      {"no-break, ideographic spaces and a byte-order mark", "\u00A0\u3000\uFEFF\u2028", empty},
      {"one letter among blanks", "\n  я \t", std::nullopt},
      {"2000 Cyrillic letters", repeat("ы", 2000), std::nullopt},
      {"2001 Cyrillic letters", repeat("ы", 2001), tooLong},
      {"2000 letters and surrounding blanks", "  \n" + repeat("a", 2000) + "\u3000 ", std::nullopt},
      // Characters outside the BMP are two UTF-16 units each.
      {"1000 emoji: 2000 units", repeat("😀", 1000), std::nullopt},
      {"1000 emoji and a letter: 2001 units", repeat("😀", 1000) + "a", tooLong},
      {"a byte that is not UTF-8 counts as text", "\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validateSupportMessage(c.text), c.expected);
  }
}

TEST(SupportRequestTest, BodyCarriesTheTrimmedTextAfterThreeHeaderLines) {
  const auto body = supportRequestBody("ABC123", " \n Не работает\nвообще \t\n");
  EXPECT_EQ(body.dump(), std::string(R"({"email":")") + std::string(supportRequestEmail()) +
                             R"(","message":"[App support]\nDevice ID: ABC123\n\nНе работает\n)"
                             R"(вообще","source":"app","device_id":"ABC123"})");
  EXPECT_FALSE(supportRequestEmail().empty());
}

TEST(SupportRequestTest, WaitMessageInWholeHoursAndMinutes) {
  const std::string generic(kSupportRateLimitedText);
  const std::string prefix =
      "Можно отправить только одно обращение в поддержку в сутки. Следующее — через ";
  // A fixed instant makes each delta exact, so the limits between minutes can be tested to the
  // second.
  const auto now = std::chrono::system_clock::time_point(1'800'000'000s);
  struct Case {
    std::optional<std::chrono::system_clock::duration> delta;
    std::string expected;
  };
  // Minutes are rounded down but never shown as zero for a wait under an hour: 59 s gives 1 min,
  // and so does 1 min 59 s. From an hour on, a zero part for the minutes is dropped, so 3 h 40 s
  // reads as 3 h. A time equal to now still counts as a wait, while one second earlier gives the
  // generic text.
  const Case cases[] = {
      {0s, prefix + "1 мин."},
      {59s, prefix + "1 мин."},
      {1min + 59s, prefix + "1 мин."},
      {2min, prefix + "2 мин."},
      {45min + 30s, prefix + "45 мин."},
      {59min + 59s, prefix + "59 мин."},
      {1h, prefix + "1 ч."},
      {1h + 30min + 30s, prefix + "1 ч 30 мин."},
      {3h + 40s, prefix + "3 ч."},
      {23h + 5min, prefix + "23 ч 5 мин."},
      {-1s, generic},
      {std::nullopt, generic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::optional<std::chrono::system_clock::time_point> next;
    if (c.delta) next = now + *c.delta;
    SupportRateLimitException error(next);
    EXPECT_EQ(error.userMessage(now), c.expected);
    // The text from what() stays generic even when the next time is known, because the wait
    // depends on the moment of display.
    EXPECT_EQ(error.what(), generic);
  }
  // The latest time the clock holds (an absurd date is held there) still
  // gives a wait, not an overflow.
  EXPECT_NE(SupportRateLimitException(std::chrono::system_clock::time_point::max())
                .userMessage(now)
                .find(" ч"),
            std::string::npos);
}

TEST(SupportRequestTest, SendFailureShowsTheWaitOrTheFailuresOwnText) {
  const auto now = std::chrono::system_clock::time_point(1'800'000'000s);
  // Builds an answer with the given status and an empty body, so the message can come only from
  // the code.
  auto status = [](int code) {
    return HttpError(HttpErrorKind::badResponse, {"POST", "/api/support/requests", ""},
                     HttpResponse{code, nullptr, ""}, "");
  };
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string expected;
  };
  // A rate limit is worded from its time, and an HTTP failure keeps its numbered text. The two
  // runtime errors differ in text alone: the one about the missing id is shown as it is, while the
  // English one is replaced by the general message.
  const Case cases[] = {
      {"rate limit with a time",
       std::make_exception_ptr(SupportRateLimitException(now + 90min + 30s)),
       "Можно отправить только одно обращение в поддержку в сутки. Следующее — через 1 ч 30 "
       "мин."},
      {"rate limit without a time",
       std::make_exception_ptr(SupportRateLimitException(std::nullopt)),
       std::string(kSupportRateLimitedText)},
      {"401 keeps its own text", std::make_exception_ptr(status(401)),
       "Нужно снова войти в приложение. (#1003)"},
      {"no connection",
       std::make_exception_ptr(HttpError(HttpErrorKind::connectionError, {}, std::nullopt, "")),
       "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)"},
      {"the profile without an id",
       std::make_exception_ptr(std::runtime_error(std::string(kMissingDeviceIdMessage))),
       std::string(kMissingDeviceIdMessage)},
      {"an English failure", std::make_exception_ptr(std::runtime_error("bad json")),
       "Что-то пошло не так. Попробуйте еще раз. (#1000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(supportSendFailureMessage(c.error, now), c.expected);
  }
}

}  // namespace
}  // namespace corvanta
