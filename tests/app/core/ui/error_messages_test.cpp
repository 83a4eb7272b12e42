/*
 * Pins down how a failure becomes the Russian text shown to the user. Tables of inputs and exact
 * expected strings run through the message functions, first for HTTP errors, then for other
 * exceptions, then for the helpers that strip prefixes, detect Cyrillic, append a code and read a
 * response body. The HTTP table fixes an order of precedence: connection failures, a known backend
 * code, the response's message, the status, and last the fallback. The final test ties the text
 * form of an HttpError to the helper that strips its prefix.
 */
#include "app/core/ui/error_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace corvanta {
namespace {

using Json = nlohmann::json;
using Kind = HttpErrorKind;

// Held without a code, because cases differ in whether one follows. Most fallback cases append "
// (#1000)", but a response whose message is present and not Russian gives this text bare.
const std::string kFallback = "Что-то пошло не так. Попробуйте еще раз.";
const std::string kNoConnection =
    "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)";

// Builds an error for one table row. Without a status there is no response at all, and the body
// argument is dropped; with a status but no body the response carries JSON null. A string literal
// passed as the body becomes a JSON string, which is how the rows for empty, HTML and JSON text
// bodies are made.
HttpError httpError(Kind kind, std::optional<int> status, Json body = nullptr,
                    std::string message = {}) {
  std::optional<HttpResponse> response;
  if (status) response = HttpResponse{*status, std::move(body), "https://h/api/x"};
  // Method, path and URL are the same for every row, and no expected text contains them.
  return HttpError(kind, {"GET", "/api/x", "https://h/api/x"}, std::move(response),
                   std::move(message));
}

struct HttpCase {
  const char* name;
  HttpError error;
  // Empty means the call is made without a fallback argument, so the default text is tested as
  // well as one supplied by the caller.
  std::optional<std::string> fallback;
  std::string expected;
};

TEST(ErrorMessagesTest, HttpErrorsGiveTheirTexts) {
  // The same body shows the precedence: DEVICE_BLOCKED gives #1105 on a bad response with status
  // 401, not that status's own #1003, yet a connection timeout carrying it still gives #1001. A
  // null or blank message counts as absent, so 404 with "   " falls to #1005. A non-blank message
  // without Cyrillic stops before the status: 500 with "Internal failure" gives the bare fallback,
  // while 500 with an empty body gives #1002.
  const std::vector<HttpCase> cases = {
      {"timeout wins over a body",
       httpError(Kind::connectionTimeout, 500, Json{{"error", "DEVICE_BLOCKED"}}),
       {},
       kNoConnection},
      {"connection error", httpError(Kind::connectionError, {}), {}, kNoConnection},
      {"send timeout", httpError(Kind::sendTimeout, {}), {}, kNoConnection},
      {"receive timeout", httpError(Kind::receiveTimeout, {}), {}, kNoConnection},
      {"backend code beats status",
       httpError(Kind::badResponse, 401, Json{{"error", "DEVICE_BLOCKED"}}),
       {},
       "Доступ с этого устройства ограничен. Обратитесь в поддержку. (#1105)"},
      {"UNAUTHORIZED",
       httpError(Kind::badResponse, 400, Json{{"error", "UNAUTHORIZED"}}),
       {},
       "Нужно снова войти в приложение. (#1003)"},
      {"SESSION_NOT_FOUND",
       httpError(Kind::badResponse, 404, Json{{"error", "SESSION_NOT_FOUND"}}),
       {},
       "Запрошенная сессия не найдена. (#1104)"},
      {"DEVICE_OWNERSHIP_MISMATCH",
       httpError(Kind::badResponse, 409, Json{{"error", "DEVICE_OWNERSHIP_MISMATCH"}}),
       {},
       "Это устройство уже привязано к другому аккаунту. (#1110)"},
      {"DEVICE_LIMIT_REACHED",
       httpError(Kind::badResponse, 409, Json{{"error", "DEVICE_LIMIT_REACHED"}}),
       {},
       "Достигнут лимит устройств. (#1111)"},
      {"TELEGRAM_LINK_REQUIRED",
       httpError(Kind::badResponse, 403, Json{{"error", "TELEGRAM_LINK_REQUIRED"}}),
       {},
       "Доступ временно ограничен. (#1112)"},
      {"WINTER_DAYS_REQUIRED",
       httpError(Kind::badResponse, 403, Json{{"error", "WINTER_DAYS_REQUIRED"}}),
       {},
       "Доступ временно ограничен. (#1113)"},
      {"INVALID_LINK_TOKEN",
       httpError(Kind::badResponse, 400, Json{{"error", "INVALID_LINK_TOKEN"}}),
       {},
       "Ссылка привязки устарела или недействительна. (#1114)"},
      {"BOT_AUTH_FAILED",
       httpError(Kind::badResponse, 403, Json{{"error", "BOT_AUTH_FAILED"}}),
       {},
       "Доступ запрещён. (#1117)"},
      {"WIREGUARD_PROVISION_ERROR",
       httpError(Kind::badResponse, 500, Json{{"error", "WIREGUARD_PROVISION_ERROR"}}),
       {},
       "Не удалось подготовить конфигурацию. Повторите попытку чуть позже. (#1109)"},
      {"INTERNAL_ERROR",
       httpError(Kind::badResponse, 500, Json{{"error", "INTERNAL_ERROR"}}),
       {},
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"BAD_REQUEST",
       httpError(Kind::badResponse, 400, Json{{"error", "BAD_REQUEST"}}),
       {},
       "Не удалось обработать запрос. Проверьте данные и попробуйте снова. (#1006)"},
      {"code matched case-sensitively",
       httpError(Kind::badResponse, 400, Json{{"error", "bad_request"}}),
       {},
       kFallback + " (#1000)"},
      {"500 with an English message gives the bare fallback",
       httpError(Kind::badResponse, 500, Json{{"message", "Internal failure"}}),
       {},
       kFallback},
      {"500 with an empty body",
       httpError(Kind::badResponse, 500, ""),
       {},
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"503 with a non-JSON body",
       httpError(Kind::badResponse, 503, "<html>oops</html>"),
       {},
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"unknown code with a Russian message",
       httpError(Kind::badResponse, 400,
                 Json{{"error", "NEW_CODE"}, {"message", "  Ошибка сервиса  "}}),
       {},
       "Ошибка сервиса"},
      {"null code and null message fall to the status",
       httpError(Kind::badResponse, 403, Json{{"error", nullptr}, {"message", nullptr}}),
       {},
       "Это действие сейчас недоступно для вашей учетной записи. (#1004)"},
      {"blank message falls to the status",
       httpError(Kind::badResponse, 404, Json{{"message", "   "}}),
       {},
       "Запрашиваемый ресурс не найден. (#1005)"},
      {"409 without body, default fallback",
       httpError(Kind::badResponse, 409),
       {},
       kFallback + " (#1000)"},
      {"409 without body, coded fallback kept", httpError(Kind::badResponse, 409),
       "Не удалось. (#1201)", "Не удалось. (#1201)"},
      {"409 without body, fallback with a code inside gets another",
       httpError(Kind::badResponse, 409), "Код (#12) не в конце", "Код (#12) не в конце (#1000)"},
      {"JSON text body parsed like an object",
       httpError(Kind::badResponse, 401, R"(  {"error":"DEVICE_LIMIT_REACHED"} )"),
       {},
       "Достигнут лимит устройств. (#1111)"},
      {"JSON array body is no payload",
       httpError(Kind::badResponse, 401, R"([{"error":"DEVICE_LIMIT_REACHED"}])"),
       {},
       "Нужно снова войти в приложение. (#1003)"},
      {"pre-parsed array is no payload",
       httpError(Kind::badResponse, 404, Json::array({Json{{"error", "BAD_REQUEST"}}})),
       {},
       "Запрашиваемый ресурс не найден. (#1005)"},
      {"non-text code uses its text form",
       httpError(Kind::badResponse, 418, Json{{"error", 42}, {"message", 7}}),
       {},
       kFallback},
      {"Russian client message",
       httpError(Kind::unknown, {}, nullptr, "Сбой клиента"),
       {},
       "Сбой клиента"},
      {"English client message",
       httpError(Kind::unknown, {}, nullptr, "socket closed"),
       {},
       kFallback + " (#1000)"},
      {"cancel", httpError(Kind::cancel, {}), {}, kFallback + " (#1000)"},
      {"bad certificate", httpError(Kind::badCertificate, {}), "Сбой (#1201)", "Сбой (#1201)"},
  };
  for (const auto& c : cases) {
    std::string got = c.fallback ? uiErrorMessageFromHttpError(c.error, *c.fallback)
                                 : uiErrorMessageFromHttpError(c.error);
    // A failed EXPECT does not end the loop, so one run reports every broken row, each by its
    // name.
    EXPECT_EQ(got, c.expected) << c.name;
    // Any-error entry point takes the same road for an HttpError.
    std::string viaAny =
        c.fallback ? uiErrorMessageFromError(std::make_exception_ptr(c.error), *c.fallback)
                   : uiErrorMessageFromError(std::make_exception_ptr(c.error));
    EXPECT_EQ(viaAny, c.expected) << c.name;
  }
}

TEST(ErrorMessagesTest, OtherErrorsGiveTheirRussianTextOrTheFallback) {
  struct Case {
    const char* name;
    // An exception_ptr can hold any thrown type, which lets the table include a plain int that has
    // no what() to read.
    std::exception_ptr error;
    std::optional<std::string> fallback;
    std::string expected;
  };
  // This text already ends in its own code, so it must come through unchanged, with or without the
  // "Exception: " prefix.
  const std::string empty = "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)";
  // Russian text is used as it stands after stripping, even without a code: "Русский текст" gains
  // no #1000. Only the fallback is given one, and only if it does not already end in a code, so
  // "(#1201)" is kept.
  const std::vector<Case> cases = {
      {"generic prefix stripped",
       std::make_exception_ptr(std::runtime_error("Exception: " + empty)),
       {},
       empty},
      {"coded text passes unchanged",
       std::make_exception_ptr(std::runtime_error(empty)),
       {},
       empty},
      {"English text, default fallback",
       std::make_exception_ptr(std::runtime_error("boom")),
       {},
       kFallback + " (#1000)"},
      {"English text, coded fallback", std::make_exception_ptr(std::logic_error("boom")),
       "Не удалось подключиться. (#1201)", "Не удалось подключиться. (#1201)"},
      {"empty text", std::make_exception_ptr(std::runtime_error("")), {}, kFallback + " (#1000)"},
      {"client prefix stripped from a text form",
       std::make_exception_ptr(std::runtime_error("HttpError [bad response]:   Русский текст")),
       {},
       "Русский текст"},
      {"not a standard exception", std::make_exception_ptr(42), {}, kFallback + " (#1000)"},
  };
  for (const auto& c : cases) {
    std::string got = c.fallback ? uiErrorMessageFromError(c.error, *c.fallback)
                                 : uiErrorMessageFromError(c.error);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ErrorMessagesTest, Helpers) {
  // Prefixes count only at the very start, and each is removed at most once, "Exception:" before
  // the HttpError form. So "Exception: HttpError [bad response]:  Текст" loses both, but a doubled
  // prefix keeps its second copy. Empty brackets do not match. Leading spaces prevent a match too,
  // though they are still trimmed from the result.
  struct NormalizeCase {
    std::string in, out;
  } normalize[] = {
      {"Exception:   Текст ", "Текст"},
      {"Exception:Exception: x", "Exception: x"},
      {"HttpError [connection error]: refused", "refused"},
      {"Exception: HttpError [bad response]:  Текст", "Текст"},
      {"HttpError [bad response]: HttpError [bad response]: x", "HttpError [bad response]: x"},
      {"HttpError []: x", "HttpError []: x"},
      {"  HttpError [bad response]: x", "HttpError [bad response]: x"},
      {"text Exception: inside", "text Exception: inside"},
      {"", ""},
  };
  for (const auto& c : normalize) EXPECT_EQ(normalizeExceptionText(c.in), c.out) << c.in;

  // The accepted letters are А to я (U+0410 to U+044F) plus Ё (U+0401) and ё (U+0451), which lie
  // outside that run. U+0400 and U+0450 sit right beside accepted letters and share their UTF-8
  // lead bytes, so testing the lead byte alone would fail here.
  struct CyrillicCase {
    std::string text;
    bool expected;
  } cyrillic[] = {
      {"abc", false}, {"А", true},     {"я", true},
      {"Ё", true},    {"ё", true},     {"Ѐ", false},  // U+0400 lies outside the basic alphabet
      {"ѐ", false},                                   // U+0450
      {"Ӂ", false},   {"x ж y", true}, {"", false},
  };
  for (const auto& c : cyrillic) EXPECT_EQ(hasCyrillic(c.text), c.expected) << c.text;

  // A code counts only as "(#digits)" at the end, with trailing spaces allowed and kept. "(#)" and
  // "(#12a)" do not qualify and get a second bracket. Empty text still gets the suffix, including
  // its leading space.
  struct CodeCase {
    std::string in, out;
  } codes[] = {
      {"Ошибка", "Ошибка (#1000)"},
      {"Ошибка (#1201)", "Ошибка (#1201)"},
      {"Ошибка (#1201)  ", "Ошибка (#1201)  "},
      {"Ошибка (#)", "Ошибка (#) (#1000)"},
      {"Ошибка (#12a)", "Ошибка (#12a) (#1000)"},
      {"", " (#1000)"},
  };
  for (const auto& c : codes) EXPECT_EQ(withCode(c.in), c.out) << c.in;

  EXPECT_EQ(extractBackendPayload(Json{{"error", "X"}}), Json({{"error", "X"}}));
  // Text is parsed as JSON, and whitespace around the object does no harm.
  EXPECT_EQ(extractBackendPayload(" {\"a\":1} "), Json({{"a", 1}}));
  // Valid JSON that is not an object yields no payload, so callers can look up keys without
  // checking the type first.
  EXPECT_FALSE(extractBackendPayload("[1]"));
  // Malformed text must give an empty result rather than let a parse exception escape, since error
  // bodies may be HTML or cut short.
  EXPECT_FALSE(extractBackendPayload("{broken"));
  EXPECT_FALSE(extractBackendPayload("   "));
  EXPECT_FALSE(extractBackendPayload(nullptr));
  EXPECT_FALSE(extractBackendPayload(42));
}

TEST(ErrorMessagesTest, HttpErrorTextFormCarriesKindButNoBody) {
  // The response holds a body and a URL so that either one leaking into what() would break the
  // exact comparison below.
  HttpError e(Kind::badResponse, {"GET", "/api/me", "https://h/api/me"},
              HttpResponse{500, Json{{"secret", "body"}}, "https://h/api/me"},
              "The request returned status 500.");
  EXPECT_STREQ(e.what(), "HttpError [bad response]: The request returned status 500.");
  // The prefix written by what() is the one normalizeExceptionText strips, so a change to either
  // format must be made in both.
  EXPECT_EQ(normalizeExceptionText(e.what()), "The request returned status 500.");
}

}  // namespace
}  // namespace corvanta
