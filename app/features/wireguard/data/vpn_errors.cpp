/*
 * Turns a failed connect into one finished text for the user. userFacingConnectError rethrows the
 * stored exception to sort it by type; a VpnUserFacingError's own text and then a coded text
 * inside the error win over that sorting, and a search of the error's words comes last. Plug-in
 * errors pass down a chain, from mapPlatformConnectError to mapAppleAdminError to
 * mapNativeStartDetails, each step more specific. The functions share no state. Searches run on
 * lower-cased copies, so every fragment must be written in lower case.
 */
#include "app/features/wireguard/data/vpn_errors.h"

#include <algorithm>
#include <array>

#include "app/core/async/errors.h"
#include "app/core/async/method_call.h"
#include "corvanta/engine/encodable_value.h"

namespace corvanta {
namespace {

// Every compared text is lower-cased ASCII; Cyrillic is never compared, so
// its bytes are left as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

bool contains(std::string_view text, std::string_view fragment) {
  return text.find(fragment) != std::string_view::npos;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  // substr cuts its count to what is left, so a text shorter than the prefix compares unequal
  // instead of being read past its end.
  return s.substr(0, prefix.size()) == prefix;
}

// "(#dddd)" anywhere in the text.
bool holdsCode(std::string_view s) {
  // After a failed candidate the search resumes one byte further on, so in "(#12 (#1206)" the
  // first "(#" is dropped at index 0 and the code at index 5 is still found.
  for (size_t at = s.find("(#"); at != std::string_view::npos; at = s.find("(#", at + 1)) {
    // A code takes seven bytes: "(#", four digits and ")". The size test has to come first, as
    // s[at + 6] is not range-checked.
    if (at + 7 > s.size() || s[at + 6] != ')') continue;
    auto digits = s.substr(at + 2, 4);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

std::string detailsText(const engine::EncodableValue& details) {
  if (details.IsNull()) return {};
  if (const auto* s = details.GetIf<std::string>()) return *s;
  return engine::ToDebugString(details);
}

VpnUserFacingError userFacing(std::string_view text) {
  return VpnUserFacingError(std::string(text));
}

}  // namespace

// The base copies the text before the member takes it by move. Bases are initialised first, so
// what() and message() hold equal strings.
VpnUserFacingError::VpnUserFacingError(std::string message)
    : std::runtime_error(message), message_(std::move(message)) {}

std::string errorText(std::exception_ptr error) {
  // Rethrowing a null pointer is undefined, so it is turned away before the try block.
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool looksLikePermissionDenied(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kHints = {"permission", "denied", "cancel",
                                                             "not authorized", "user"};
  const std::string t = lower(text);
  // Hints match inside longer words too: "cancelled" counts through "cancel".
  return std::any_of(kHints.begin(), kHints.end(), [&](auto hint) { return contains(t, hint); });
}

std::optional<std::string> codedMessageFromError(std::exception_ptr error) {
  const std::string text = errorText(error);
  // t only views text, so text must live until the result is copied out at the end.
  std::string_view t = text;
  // Scanned by hand rather than with std::regex: these texts come from the
  // plug-in's native side and may be long, and the library's matcher recurses
  // once per repeated character.
  constexpr std::string_view kPlain = "Exception:";
  // The two prefixes go in this order, so "Exception: PlatformException(x, Msg (#1206))" loses
  // both and comes out as "Msg (#1206)".
  if (startsWith(t, kPlain)) {
    t.remove_prefix(kPlain.size());
    while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  }
  // A plug-in error reads "PlatformException(code, message)": the code and
  // its comma go, and so does the parenthesis that closes the prefix, so a
  // coded message comes out as the plug-in wrote it.
  constexpr std::string_view kPlatform = "PlatformException(";
  if (startsWith(t, kPlatform)) {
    // The first comma ends the code; later commas belong to the message and stay. Without a comma
    // the text is left whole.
    auto comma = t.find(',', kPlatform.size());
    if (comma != std::string_view::npos) {
      t.remove_prefix(comma + 1);
      while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
      auto end = trimmed(t);
      if (!end.empty() && end.back() == ')') t = end.substr(0, end.size() - 1);
    }
  }
  t = trimmed(t);
  if (!holdsCode(t)) return std::nullopt;
  return std::string(t);
}

VpnUserFacingError mapNativeStartDetails(const async::PlatformError& e) {
  const std::string t = lower(e.message() + " " + detailsText(e.details()));
  return userFacing(looksLikePermissionDenied(t) ? vpn_messages::kProfileNotPermitted
                                                 : vpn_messages::kProfileStartRefused);
}

VpnUserFacingError mapAppleAdminError(const async::PlatformError& e) {
  const std::string code = lower(e.code());
  if (code == "vpn_admin_bad_args") return userFacing(vpn_messages::kBadArgs);
  if (code == "vpn_admin_load_failed" || code == "vpn_status_failed") {
    return userFacing(vpn_messages::kProfilesUnreadable);
  }
  if (code == "vpn_admin_profile_missing" || code == "vpn_admin_invalid_profile") {
    return userFacing(vpn_messages::kProfileMissing);
  }
  if (code == "vpn_admin_save_failed" || code == "vpn_admin_profile_reload_failed") {
    return userFacing(vpn_messages::kProfileSaveFailed);
  }
  if (code == "vpn_admin_session_unavailable") return userFacing(vpn_messages::kSessionUnavailable);
  if (code == "vpn_admin_start_failed") return mapNativeStartDetails(e);
  return userFacing(vpn_messages::kSystemCommandFailed);
}

VpnUserFacingError mapPlatformConnectError(const async::PlatformError& e) {
  const std::string code = lower(e.code());
  // The prefix takes every "vpn_admin_" code, known or not, away from the word search below. Hints
  // in the message of such an error count only for "vpn_admin_start_failed".
  if (startsWith(code, "vpn_admin_") || code == "vpn_status_failed") return mapAppleAdminError(e);
  const std::string t = lower(e.code() + " " + e.message() + " " + detailsText(e.details()));
  // Permission hints are tested first, so "user denied invalid config" reads as a refused
  // permission and not as a bad configuration.
  if (looksLikePermissionDenied(t)) return userFacing(vpn_messages::kConnectionNotPermitted);
  if (contains(t, "plugin") && contains(t, "not found")) {
    return userFacing(vpn_messages::kModuleMissing);
  }
  if (contains(t, "invalid") && contains(t, "config")) {
    return userFacing(vpn_messages::kInvalidConfig);
  }
  return userFacing(vpn_messages::kNativeModuleFailed);
}

std::string userFacingConnectError(std::exception_ptr error) {
  try {
    // A null error throws nothing here or below; its text "unknown error" matches no fragment, and
    // the result is kConnectFailed.
    if (error) std::rethrow_exception(error);
  } catch (const VpnUserFacingError& e) {
    return e.message();
  } catch (...) {
  }
  // Tested before the types, so a plug-in error that already carries a coded text keeps it instead
  // of getting a mapped one.
  if (auto coded = codedMessageFromError(error)) return *coded;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const async::TimeoutError&) {
    return std::string(vpn_messages::kStartNotAcknowledged);
  } catch (const async::PlatformError& e) {
    return mapPlatformConnectError(e).message();
  } catch (const async::MissingPluginError&) {
    return std::string(vpn_messages::kModuleMissing);
  } catch (...) {
  }
  const std::string t = lower(errorText(error));
  if (contains(t, "expired") || contains(t, "update required")) {
    return std::string(vpn_messages::kProfileOutdated);
  }
  if (contains(t, "plugin") && contains(t, "not found")) {
    return std::string(vpn_messages::kModuleMissing);
  }
  // The constant contains capitals while t is lower-cased; compared as it stands it would never
  // match.
  if (contains(t, lower(kNoEndpointReachable)))
    return std::string(vpn_messages::kNoServerConfirmed);
  return std::string(vpn_messages::kConnectFailed);
}

}  // namespace corvanta
