/*
 * Checks how any failure of a VPN connect becomes one message for the user. Errors are built as
 * exception pointers, as plain text or as platform errors with a code, message and details, and
 * are passed to the function that picks the message. A text that already carries a four-digit code
 * is shown as it stands, and the other failures are sorted by type, code and wording. The helpers
 * behind that choice, which find the coded text, spot a refused permission and turn an error into
 * text, are then tested on their own.
 */
#include "app/features/wireguard/data/vpn_errors.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/async/errors.h"
#include "app/core/async/method_call.h"
#include "corvanta/engine/encodable_value.h"

namespace corvanta {
namespace {

namespace m = vpn_messages;
using engine::EncodableMap;
using engine::EncodableValue;

// Message and details are optional, so a row can show that the code alone is enough to decide.
std::exception_ptr platform(std::string code, std::string message = {},
                            EncodableValue details = {}) {
  return std::make_exception_ptr(
      async::PlatformError(std::move(code), std::move(message), std::move(details)));
}
std::exception_ptr plain(std::string text) {
  return std::make_exception_ptr(std::runtime_error(std::move(text)));
}

TEST(VpnErrorsTest, CatalogueTextsCarryTheirCodesAndPassThroughUnchanged) {
  // Several messages may share a code: two carry 1203, three 1206 and two 1221. The code therefore
  // names a kind of failure and not one text.
  const std::pair<std::string_view, const char*> catalogue[] = {
      {m::kConfigLoadFailed, "1201"},
      {m::kInitializeFailed, "1202"},
      {m::kNoServerAddress, "1203"},
      {m::kConfigWithoutServerAddress, "1203"},
      {m::kBadArgs, "1204"},
      {m::kConnectFailed, "1206"},
      {m::kNativeModuleFailed, "1206"},
      {m::kSystemCommandFailed, "1206"},
      {m::kDisconnectFailed, "1207"},
      {m::kProfileOutdated, "1208"},
      {m::kProfilesUnreadable, "1209"},
      {m::kProfileMissing, "1210"},
      {m::kProfileSaveFailed, "1211"},
      {m::kSessionUnavailable, "1212"},
      {m::kProfileStartRefused, "1213"},
      {m::kInvalidConfig, "1217"},
      {m::kStartNotAcknowledged, "1220"},
      {m::kConnectionNotPermitted, "1221"},
      {m::kProfileNotPermitted, "1221"},
      {m::kModuleMissing, "1222"},
      {m::kNoServerConfirmed, "1223"},
      {m::kReconnectGaveUp, "1224"},
  };
  for (auto [text, code] : catalogue) {
    std::string suffix = std::string(" (#") + code + ")";
    // Stops before the subtraction below, which is unsigned: for a text shorter than the suffix it
    // would wrap to a huge position and substr would throw.
    ASSERT_GE(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    // With round brackets in place of the braces, this line would declare a function and not an
    // object.
    VpnUserFacingError e{std::string(text)};
    EXPECT_EQ(e.message(), text);
    EXPECT_STREQ(e.what(), e.message().c_str());
    // The text must come back unchanged, neither replaced by a general message nor given a second
    // code.
    EXPECT_EQ(userFacingConnectError(std::make_exception_ptr(e)), text);
  }
}

// Every way a failed connect reaches the user, first matching rule winning.
TEST(VpnErrorsTest, ConnectFailuresMapToTheirMessages) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    // A view owns nothing, so it has to point at constants, literals or a string that outlives the
    // table.
    std::string_view expected;
  };
  // Kept in a named string because the row below uses it both as the error's text and as the
  // expected view.
  const std::string empty = "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)";
  // The order of the rules decides the rows that fit more than one. A coded text wins over
  // everything, even over a time-out. Admin codes are compared without regard to case, and an
  // unlisted one gives the system command message although its text says "permission denied". For
  // other platform errors permission comes before an invalid config, and "plugin" counts as a
  // missing module only together with "not found". Whatever is left, including a thrown int and a
  // null pointer, ends in a general failure.
  const Case cases[] = {
      {"user-facing error", std::make_exception_ptr(VpnUserFacingError("Готово (#1299)")),
       "Готово (#1299)"},
      {"coded plain error", plain(empty), empty},
      {"coded text with prefix", plain("Exception:   Текст (#1234)  "), "Текст (#1234)"},
      // The coded text rule comes before the time-out rule.
      {"coded time-out", std::make_exception_ptr(async::TimeoutError("Ждали (#1250)")),
       "Ждали (#1250)"},
      {"coded plug-in message", platform("vpn_whatever", "Профиль сломан (#1299)"),
       "Профиль сломан (#1299)"},
      {"time-out", std::make_exception_ptr(async::TimeoutError("start timed out")),
       m::kStartNotAcknowledged},
      {"missing native side",
       std::make_exception_ptr(async::MissingPluginError("corvanta/wireguard", "start")),
       m::kModuleMissing},
      {"bad args", platform("vpn_admin_bad_args"), m::kBadArgs},
      {"bad args, upper case", platform("VPN_ADMIN_BAD_ARGS"), m::kBadArgs},
      {"load failed", platform("vpn_admin_load_failed"), m::kProfilesUnreadable},
      {"status failed", platform("vpn_status_failed"), m::kProfilesUnreadable},
      {"status failed, upper case", platform("VPN_Status_Failed"), m::kProfilesUnreadable},
      {"profile missing", platform("vpn_admin_profile_missing"), m::kProfileMissing},
      {"invalid profile", platform("vpn_admin_invalid_profile"), m::kProfileMissing},
      {"save failed", platform("vpn_admin_save_failed"), m::kProfileSaveFailed},
      {"reload failed", platform("VPN_ADMIN_PROFILE_RELOAD_FAILED"), m::kProfileSaveFailed},
      {"session unavailable", platform("vpn_admin_session_unavailable"), m::kSessionUnavailable},
      {"start refused, user cancelled", platform("vpn_admin_start_failed", "The user cancelled"),
       m::kProfileNotPermitted},
      {"start refused, hint in details",
       platform("VPN_ADMIN_START_FAILED", "failed", EncodableValue("Access DENIED")),
       m::kProfileNotPermitted},
      {"start refused, hint in a details map",
       platform("vpn_admin_start_failed", "",
                EncodableMap{{EncodableValue("reason"), EncodableValue("not authorized")}}),
       m::kProfileNotPermitted},
      {"start refused, no hint",
       platform("vpn_admin_start_failed", "service stopped", EncodableValue(int32_t{5})),
       m::kProfileStartRefused},
      {"start refused, nothing said", platform("vpn_admin_start_failed"), m::kProfileStartRefused},
      {"unlisted admin code", platform("vpn_admin_something_new", "permission denied"),
       m::kSystemCommandFailed},
      {"invalid config in details", platform("start_failed", "", EncodableValue("Invalid CONFIG")),
       m::kInvalidConfig},
      {"permission before invalid config",
       platform("start_failed", "Permission", EncodableValue("invalid config")),
       m::kConnectionNotPermitted},
      {"permission word in the code", platform("PERMISSION_DENIED"), m::kConnectionNotPermitted},
      {"plug-in not found", platform("start_failed", "Plugin tunnel NOT FOUND"), m::kModuleMissing},
      {"other plug-in error", platform("start_failed", "boom", EncodableValue(true)),
       m::kNativeModuleFailed},
      {"no endpoint", plain(std::string(kNoEndpointReachable)), m::kNoServerConfirmed},
      {"expired", plain("Handshake EXPIRED"), m::kProfileOutdated},
      {"update required", plain("Update Required by the service"), m::kProfileOutdated},
      {"plugin not found text", plain("plugin libtunnel was not found"), m::kModuleMissing},
      {"plugin without not found", plain("plugin crashed"), m::kConnectFailed},
      {"unrecognised text", plain("socket closed"), m::kConnectFailed},
      {"not a std::exception", std::make_exception_ptr(42), m::kConnectFailed},
      {"no error at all", nullptr, m::kConnectFailed},
  };
  for (const auto& c : cases) {
    // The row's name is printed on failure, and the loop goes on, so one run shows every wrong
    // mapping.
    EXPECT_EQ(userFacingConnectError(c.error), c.expected) << c.name;
  }
}

TEST(VpnErrorsTest, CodedMessagesAreFoundOnlyWithAFourDigitCode) {
  // The code may stand anywhere in the text but needs exactly four digits, the # and both
  // brackets. One "Exception:" prefix is removed, with or without a space after it, so a doubled
  // prefix leaves the second in place. A platform error reads as "PlatformException(code,
  // message)", and the code ends at the first comma: for the code "c, d" the rest, "d, ", stays in
  // front of the message.
  const std::pair<std::exception_ptr, std::optional<std::string>> cases[] = {
      {plain("Exception: Текст (#1007)"), "Текст (#1007)"},
      {plain("Exception:Текст (#1007)"), "Текст (#1007)"},
      {plain("  (#1201) в начале\n"), "(#1201) в начале"},
      {platform("c", "Ошибка (#1206)"), "Ошибка (#1206)"},
      {platform("c, d", "Ошибка (#1206)"), "d, Ошибка (#1206)"},
      {platform("c", "no code"), std::nullopt},
      {plain("(#12345)"), std::nullopt},
      {plain("(#12a4)"), std::nullopt},
      {plain("#1234"), std::nullopt},
      {plain("(#123)"), std::nullopt},
      {plain("(#1234"), std::nullopt},
      {plain("Exception: Exception: (#1000)"), "Exception: (#1000)"},
      {std::make_exception_ptr(42), std::nullopt},
  };
  for (const auto& [error, expected] : cases) {
    // errorText labels the row here, and it also copes with the row that holds an int.
    EXPECT_EQ(codedMessageFromError(error), expected) << errorText(error);
  }
}

TEST(VpnErrorsTest, PermissionHintsAreFoundInAnyCase) {
  // Case is ignored and part of a word is enough, so "username=bob" counts. A phrase has to match
  // as written: two spaces in "not  authorized" break it, and "authorization failed" doesn't
  // contain it. An empty text gives no hint.
  const std::pair<const char*, bool> cases[] = {
      {"permission", true},       {"Access DENIED", true},
      {"user cancelled", true},   {"CANCELED", true},
      {"not authorized", true},   {"username=bob", true},
      {"not  authorized", false}, {"authorization failed", false},
      {"tunnel failed", false},   {"", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(looksLikePermissionDenied(text), expected) << text;
}

TEST(VpnErrorsTest, ErrorTextIsWhatOrUnknown) {
  EXPECT_EQ(errorText(plain("boom")), "boom");
  // This is the form that the search for coded messages has to take apart: the code, a comma and a
  // space, then the message, all in brackets.
  EXPECT_EQ(errorText(platform("code", "msg")), "PlatformException(code, msg)");
  // An int has no what(), so a fixed text stands in for it.
  EXPECT_EQ(errorText(std::make_exception_ptr(42)), "unknown error");
  // A null pointer has to be noticed before any rethrow, because std::rethrow_exception has
  // undefined behaviour on null.
  EXPECT_EQ(errorText(nullptr), "unknown error");
}

}  // namespace
}  // namespace corvanta
