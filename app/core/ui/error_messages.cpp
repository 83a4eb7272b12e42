/*
 * Turns a caught failure into text to show a user. Both uiErrorMessageFromError overloads narrow
 * the error down: the exception_ptr one rethrows it to get a reference, and the reference one
 * hands an HttpError to uiErrorMessageFromHttpError. There the search runs from the most specific
 * source to the least and stops at the first that answers, so the order of the checks decides the
 * result. Raw texts pass through normalizeExceptionText before they are judged, since a technical
 * prefix would otherwise reach the user.
 */
#include "app/core/ui/error_messages.h"

#include <map>
#include <regex>

namespace corvanta {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

const std::string kNoConnection =
    "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)";
const std::string kServiceUnavailable = "Сервис временно недоступен. Попробуйте позже. (#1002)";
const std::string kSignInAgain = "Нужно снова войти в приложение. (#1003)";
const std::string kForbidden = "Это действие сейчас недоступно для вашей учетной записи. (#1004)";
const std::string kNotFound = "Запрашиваемый ресурс не найден. (#1005)";

const std::map<std::string, std::string, std::less<>>& backendMessages() {
  // Built at the first call, so the shared strings it copies must already be initialised by then.
  // The transparent comparator lets a lookup take other string types without making a std::string.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"UNAUTHORIZED", kSignInAgain},
      {"DEVICE_BLOCKED", "Доступ с этого устройства ограничен. Обратитесь в поддержку. (#1105)"},
      {"SESSION_NOT_FOUND", "Запрошенная сессия не найдена. (#1104)"},
      {"DEVICE_OWNERSHIP_MISMATCH", "Это устройство уже привязано к другому аккаунту. (#1110)"},
      {"DEVICE_LIMIT_REACHED", "Достигнут лимит устройств. (#1111)"},
      {"TELEGRAM_LINK_REQUIRED", "Доступ временно ограничен. (#1112)"},
      {"WINTER_DAYS_REQUIRED", "Доступ временно ограничен. (#1113)"},
      {"INVALID_LINK_TOKEN", "Ссылка привязки устарела или недействительна. (#1114)"},
      {"BOT_AUTH_FAILED", "Доступ запрещён. (#1117)"},
      {"WIREGUARD_PROVISION_ERROR",
       "Не удалось подготовить конфигурацию. Повторите попытку чуть позже. (#1109)"},
      {"INTERNAL_ERROR", kServiceUnavailable},
      {"BAD_REQUEST", "Не удалось обработать запрос. Проверьте данные и попробуйте снова. (#1006)"},
  };
  return table;
}

// The result points into the argument's characters, so the caller must keep those alive. Text of
// nothing but white space gives an empty view.
std::string_view trimView(std::string_view text) {
  auto begin = text.find_first_not_of(kWhiteSpace);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kWhiteSpace);
  return text.substr(begin, end - begin + 1);
}

// A member's text form: a string as itself, anything else as JSON.
std::string textForm(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Invalid UTF-8 becomes the replacement character here; the default handler would throw while an
  // error is already being reported. A numeric code 42 gives "42".
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Statuses such as 400 or 409 give nothing, which lets the caller go on to the exception's own
// text.
std::optional<std::string> byStatus(int status) {
  if (status == 401) return kSignInAgain;
  if (status == 403) return kForbidden;
  if (status == 404) return kNotFound;
  if (status >= 500) return kServiceUnavailable;
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> extractBackendPayload(const nlohmann::json& body) {
  if (body.is_object()) return body;
  if (!body.is_string()) return std::nullopt;
  // get_ref avoids a copy; the view stays good because `body` outlives it.
  std::string_view text = trimView(body.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value. Valid JSON that is no object,
  // such as [1] or 42, is turned away too, since the callers look members up by name.
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string normalizeExceptionText(std::string_view text) {
  constexpr std::string_view kGeneric = "Exception:";
  if (text.substr(0, kGeneric.size()) == kGeneric) {
    text.remove_prefix(kGeneric.size());
    auto rest = text.find_first_not_of(kWhiteSpace);
    text.remove_prefix(rest == std::string_view::npos ? text.size() : rest);
  }
  // This runs after "Exception:" is gone, so "Exception: HttpError [500]: text" ends as "text".
  // With the prefixes the other way round, "Exception:" would stay.
  static const std::regex kClientPrefix(R"(^HttpError \[[^\]]+\]:\s*)");
  std::string s(text);
  std::smatch m;
  if (std::regex_search(s, m, kClientPrefix, std::regex_constants::match_continuous)) {
    s.erase(0, static_cast<size_t>(m.length(0)));
  }
  return std::string(trimView(s));
}

bool hasCyrillic(std::string_view text) {
  // Decodes UTF-8 just far enough to see two-byte letters: А..я are
  // U+0410..U+044F, Ё U+0401, ё U+0451, all in lead bytes 0xD0 and 0xD1.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    auto next = static_cast<unsigned char>(text[i + 1]);
    // Bytes of one-, three- and four-byte characters fail this test and are passed one at a time.
    if ((lead & 0xE0) != 0xC0 || (next & 0xC0) != 0x80) continue;
    // Joins five bits of the lead byte with six of the next: П is D0 9F, so 0x10 << 6 | 0x1F gives
    // 0x41F, inside the range.
    unsigned cp = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    if ((cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451) return true;
    ++i;
  }
  return false;
}

std::string withCode(std::string_view text) {
  static const std::regex kCode(R"(\(#[0-9]+\)$)");
  std::string trimmed(trimView(text));
  // Only the check ignores outer white space; the text itself is returned with its spaces kept.
  if (std::regex_search(trimmed, kCode)) return std::string(text);
  return std::string(text) + " (#1000)";
}

std::string uiErrorMessageFromHttpError(const HttpError& error, std::string_view fallback) {
  switch (error.kind()) {
    case HttpErrorKind::connectionError:
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::sendTimeout:
      return kNoConnection;
    default:
      break;
  }
  const auto& response = error.response();
  if (response) {
    if (auto payload = extractBackendPayload(response->body)) {
      auto code = payload->find("error");
      if (code != payload->end() && !code->is_null()) {
        auto& table = backendMessages();
        // A code the table doesn't know is no dead end: the payload's message is tried next.
        if (auto hit = table.find(textForm(*code)); hit != table.end()) return hit->second;
      }
      auto message = payload->find("message");
      std::string m = (message == payload->end() || message->is_null())
                          ? std::string()
                          : normalizeExceptionText(textForm(*message));
      if (!m.empty()) return hasCyrillic(m) ? m : std::string(fallback);
    }
    if (auto text = byStatus(response->statusCode)) return *text;
  }
  std::string m = normalizeExceptionText(error.message());
  if (!m.empty() && hasCyrillic(m)) return m;
  return withCode(fallback);
}

std::string uiErrorMessageFromError(const std::exception& error, std::string_view fallback) {
  if (auto* http = dynamic_cast<const HttpError*>(&error)) {
    return uiErrorMessageFromHttpError(*http, fallback);
  }
  std::string m = normalizeExceptionText(error.what());
  if (!m.empty() && hasCyrillic(m)) return m;
  return withCode(fallback);
}

std::string uiErrorMessageFromError(std::exception_ptr error, std::string_view fallback) {
  try {
    // Rethrowing a null exception_ptr is undefined, so null skips to the fallback, as does a
    // thrown value that is no std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return uiErrorMessageFromError(e, fallback);
  } catch (...) {
  }
  return withCode(fallback);
}

}  // namespace corvanta
