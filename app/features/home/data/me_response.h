#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvanta {

// Raised by fetchMe when the answer has no body.
inline constexpr std::string_view kEmptyAnswerMessage =
    "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)";
// Raised by MeResponse::fromJson when "device_id" is absent, null or empty.
inline constexpr std::string_view kMissingDeviceIdMessage =
    "Не удалось получить идентификатор устройства. Повторите попытку. (#1008)";

// A profile answer that cannot be read: not an object, or a member that is
// read and has the wrong JSON type. The text is English on purpose, so the
// caller's own coded fallback is what the user sees.
class MeResponseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The service's notice about the user's access (e.g. limited until the
// Telegram bot is linked). Only a notice with a message exists.
class AccessNotice {
 public:
  AccessNotice(std::string title, std::string message, std::string buttonLabel)
      : title_(std::move(title)),
        message_(std::move(message)),
        buttonLabel_(std::move(buttonLabel)) {}

  // Nothing unless value is an object with a non-empty "message"; "title"
  // and "button_label" are read only then. A member of the wrong type among
  // those read throws MeResponseFormatError.
  static std::optional<AccessNotice> fromJson(const nlohmann::json& value);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::string& buttonLabel() const { return buttonLabel_; }
  // Tells whether this notice has been seen: title|message|buttonLabel.
  std::string signature() const;

  friend bool operator==(const AccessNotice&, const AccessNotice&) = default;

 private:
  std::string title_;
  std::string message_;
  std::string buttonLabel_;
};

// The service's notice about a newer version of the app. The service decides
// whether it is required or recommended; the builds serve the signature only.
class AppUpdateNotice {
 public:
  struct Fields {
    bool required = false;
    bool recommended = false;
    std::string updateUrl;
    std::string message;
    std::optional<std::string> latestVersion;
    std::optional<int64_t> minSupportedBuild;
    std::optional<int64_t> recommendedBuild;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  explicit AppUpdateNotice(Fields fields) : fields_(std::move(fields)) {}

  // Nothing unless value is an object with "required" or "recommended" true,
  // a non-empty "update_url" and a non-empty "message" (these four are always
  // read); the version and the builds are read only then, a number truncated
  // to an integer. A member of the wrong type among those read, or a build
  // outside the 64-bit range, throws MeResponseFormatError.
  static std::optional<AppUpdateNotice> fromJson(const nlohmann::json& value);

  bool required() const { return fields_.required; }
  bool recommended() const { return fields_.recommended; }
  const std::string& updateUrl() const { return fields_.updateUrl; }
  const std::string& message() const { return fields_.message; }
  const std::optional<std::string>& latestVersion() const { return fields_.latestVersion; }
  std::optional<int64_t> minSupportedBuild() const { return fields_.minSupportedBuild; }
  std::optional<int64_t> recommendedBuild() const { return fields_.recommendedBuild; }
  // required|recommended|latestVersion|minSupportedBuild|recommendedBuild|
  // message, a missing value as "null"; the URL is not part of it.
  std::string signature() const;

  friend bool operator==(const AppUpdateNotice&, const AppUpdateNotice&) = default;

 private:
  Fields fields_;
};

// The answer of GET "/api/me".
class MeResponse {
 public:
  MeResponse(std::string deviceId, std::optional<AppUpdateNotice> appUpdate,
             std::optional<AccessNotice> accessNotice)
      : deviceId_(std::move(deviceId)),
        appUpdate_(std::move(appUpdate)),
        accessNotice_(std::move(accessNotice)) {}

  // Reads "device_id", then "app_update", then "access_notice". Throws
  // std::runtime_error with kMissingDeviceIdMessage when "device_id" is
  // absent, null or empty, MeResponseFormatError when the body is not an
  // object or a member read has the wrong type; never a partial answer.
  static MeResponse fromJson(const nlohmann::json& body);
  // The same from the answer's text (a parse failure is a format error).
  static MeResponse fromJsonText(std::string_view text);

  const std::string& deviceId() const { return deviceId_; }
  const std::optional<AppUpdateNotice>& appUpdate() const { return appUpdate_; }
  const std::optional<AccessNotice>& accessNotice() const { return accessNotice_; }

  friend bool operator==(const MeResponse&, const MeResponse&) = default;

 private:
  std::string deviceId_;
  std::optional<AppUpdateNotice> appUpdate_;
  std::optional<AccessNotice> accessNotice_;
};

}  // namespace corvanta
