#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvanta::async {
class PlatformError;
}

namespace corvanta {

// A failure of the VPN path that already carries the text the user sees.
class VpnUserFacingError : public std::runtime_error {
 public:
  explicit VpnUserFacingError(std::string message);
  // The finished user-facing text; what() gives the same.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Every message of the VPN connection, verbatim. Where one code has two
// texts they are different messages.
namespace vpn_messages {
inline constexpr std::string_view kConfigLoadFailed =
    "Не удалось загрузить конфигурацию. Попробуйте позже. (#1201)";
inline constexpr std::string_view kInitializeFailed =
    "Не удалось инициализировать сетевой модуль. Перезапустите приложение. (#1202)";
inline constexpr std::string_view kNoServerAddress =
    "Не удалось определить адрес сервера. Попробуйте позже. (#1203)";
inline constexpr std::string_view kConfigWithoutServerAddress =
    "В конфигурации не найден адрес сервера. Попробуйте позже. (#1203)";
inline constexpr std::string_view kBadArgs =
    "Не удалось подготовить сетевой профиль: приложение передало неполные параметры. (#1204)";
inline constexpr std::string_view kConnectFailed =
    "Не удалось подключить Corvanta. Попробуйте еще раз. (#1206)";
inline constexpr std::string_view kNativeModuleFailed =
    "Не удалось запустить сетевой модуль устройства. Попробуйте еще раз. (#1206)";
inline constexpr std::string_view kSystemCommandFailed =
    "Не удалось выполнить системную сетевую команду. Попробуйте еще раз. (#1206)";
inline constexpr std::string_view kDisconnectFailed =
    "Не удалось отключить Corvanta. Попробуйте еще раз. (#1207)";
inline constexpr std::string_view kProfileOutdated =
    "Сетевой профиль устарел. Перезапустите приложение и повторите попытку. (#1208)";
inline constexpr std::string_view kProfilesUnreadable =
    "Не удалось прочитать системные сетевые профили. Проверьте разрешение на изменение сети и "
    "попробуйте снова. (#1209)";
inline constexpr std::string_view kProfileMissing =
    "Системный профиль Corvanta не найден или повреждён. Перезапустите приложение и подтвердите "
    "разрешение ещё раз. (#1210)";
inline constexpr std::string_view kProfileSaveFailed =
    "Не удалось сохранить системный профиль Corvanta. Проверьте разрешение на изменение сети и "
    "попробуйте снова. (#1211)";
inline constexpr std::string_view kSessionUnavailable =
    "Система не дала доступ к сетевой сессии Corvanta. Перезапустите приложение и попробуйте "
    "снова. (#1212)";
inline constexpr std::string_view kProfileStartRefused =
    "Система отказала в запуске сетевого профиля Corvanta. Попробуйте еще раз. (#1213)";
inline constexpr std::string_view kInvalidConfig =
    "Сервер вернул некорректную WireGuard-конфигурацию. Попробуйте позже. (#1217)";
inline constexpr std::string_view kStartNotAcknowledged =
    "Сетевой модуль не подтвердил запуск за 20 секунд. Проверьте системное разрешение и попробуйте "
    "снова. (#1220)";
inline constexpr std::string_view kConnectionNotPermitted =
    "Система не разрешила запустить сетевое подключение. Подтвердите разрешение и попробуйте "
    "снова. (#1221)";
inline constexpr std::string_view kProfileNotPermitted =
    "Система не разрешила запустить сетевой профиль. Подтвердите разрешение и попробуйте снова. "
    "(#1221)";
inline constexpr std::string_view kModuleMissing =
    "Сетевой модуль недоступен в этой сборке приложения. Переустановите Corvanta и попробуйте "
    "снова. (#1222)";
inline constexpr std::string_view kNoServerConfirmed =
    "Ни один сервер Corvanta не подтвердил подключение. Попробуйте позже. (#1223)";
inline constexpr std::string_view kReconnectGaveUp =
    "Соединение прервалось, и Corvanta не смог восстановить его после 5 попыток. Включите заново. "
    "(#1224)";
}  // namespace vpn_messages

// The plain error a connect ends with when no candidate could be tried.
inline constexpr std::string_view kNoEndpointReachable = "No Corvanta endpoint is reachable";

// The message shown for a failed connect; first match wins: a
// VpnUserFacingError's own text, a coded text inside the error, a time-out,
// a plug-in error (mapPlatformConnectError), a missing plug-in, then words
// of the error's text. Never throws.
std::string userFacingConnectError(std::exception_ptr error);
// The error's text without a leading "Exception:" or "PlatformException(code, "
// prefix, trimmed, when it holds a code such as "(#1206)"; nothing otherwise.
std::optional<std::string> codedMessageFromError(std::exception_ptr error);
// A plug-in's error: its code, message and details. Codes are compared
// without regard to case.
VpnUserFacingError mapPlatformConnectError(const async::PlatformError& e);
// The "vpn_admin_" codes and "vpn_status_failed", by code.
VpnUserFacingError mapAppleAdminError(const async::PlatformError& e);
// A refused profile start: a permission hint in message or details gives
// #1221, anything else #1213.
VpnUserFacingError mapNativeStartDetails(const async::PlatformError& e);
// True when the text (any case) contains "permission", "denied", "cancel",
// "not authorized" or "user".
bool looksLikePermissionDenied(std::string_view text);
// The text form of an error for the log's "error" fields and the mapping:
// what() of a std::exception, "unknown error" otherwise.
std::string errorText(std::exception_ptr error);

}  // namespace corvanta
