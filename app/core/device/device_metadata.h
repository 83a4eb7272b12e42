#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/future.h"

namespace corvanta {

class DeviceClient;
class PreferencesStore;

// The platform word the service and the session binding see: the build's
// own platform, the same word the log's session-start line carries.
#ifdef _WIN32
inline constexpr std::string_view kDevicePlatform = "windows";
#else
inline constexpr std::string_view kDevicePlatform = "linux";
#endif

// Preference keys of the device identity.
inline constexpr std::string_view kDeviceInstallIdKey = "corvanta_device_install_id_v1";
inline constexpr std::string_view kStableDeviceIdBackupKey = "corvanta_stable_device_id_backup_v1";

// Where a resolved stable id came from, as the service and the log see it.
// Agreed with the service: never change these texts.
inline constexpr std::string_view kStableIdSourcePreferencesBackup = "preferences_backup";
inline constexpr std::string_view kStableIdSourceNative = "native";
inline constexpr std::string_view kStableIdSourceInstallId = "install_id";
inline constexpr std::string_view kUnknownIntegrityStatus = "unknown";

// The description of this device that the service receives at bootstrap and
// at every metadata update. Immutable once built.
class DeviceMetadataPayload {
 public:
  struct Fields {
    std::string deviceFingerprint;
    std::string stableDeviceId;
    std::string stableIdSource;
    std::string deviceIntegrityStatus;
    std::string platform;
    std::string osVersion;
    std::optional<std::string> appVersion;  // sent only when not empty
    std::string locale;
    std::optional<std::string> deviceName;  // sent only when not empty

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  explicit DeviceMetadataPayload(Fields fields) : fields_(std::move(fields)) {}

  const std::string& deviceFingerprint() const { return fields_.deviceFingerprint; }
  const std::string& stableDeviceId() const { return fields_.stableDeviceId; }
  const std::string& stableIdSource() const { return fields_.stableIdSource; }
  const std::string& deviceIntegrityStatus() const { return fields_.deviceIntegrityStatus; }
  const std::string& platform() const { return fields_.platform; }
  const std::string& osVersion() const { return fields_.osVersion; }
  const std::optional<std::string>& appVersion() const { return fields_.appVersion; }
  const std::string& locale() const { return fields_.locale; }
  const std::optional<std::string>& deviceName() const { return fields_.deviceName; }

  // The request body, members in the order the service documents; the two
  // optional members are left out when missing or empty.
  nlohmann::ordered_json toJson() const;
  // platform + ":" + fingerprint: names the device a session token was
  // issued for (kept beside the token).
  std::string sessionBindingKey() const;

  friend bool operator==(const DeviceMetadataPayload&, const DeviceMetadataPayload&) = default;

 private:
  Fields fields_;
};

// What the operating system says about this machine and this program. The
// real source asks Qt and the build; tests give their own.
class DeviceFacts {
 public:
  virtual ~DeviceFacts() = default;
  // The OS version text as the system reports it.
  virtual std::string osVersion() const = 0;
  // The current user's locale name.
  virtual std::string locale() const = 0;
  // The computer's host name, untrimmed.
  virtual std::string hostName() const = 0;
  // The running program's version text, e.g. "1.7.1+67"; may throw when it
  // cannot be read.
  virtual std::string applicationVersionText() const = 0;
  // 16 bytes from the OS's cryptographically secure random source.
  virtual std::array<uint8_t, 16> secureRandomBytes() const = 0;
};

// 32 upper-case hex digits, two per byte in order.
std::string installIdFromBytes(const std::array<uint8_t, 16>& bytes);

// The version text split at "+": version, or version + "+" + build, each
// part trimmed; further pieces are ignored. Nothing without a version part.
std::optional<std::string> applicationVersionFromText(std::string_view text);

// Assembles the payload: makes the install id on first use, reads the host's
// identity and the preferences backup, resolves the stable id (a backup that
// differs from the host's id wins; else the host's id; else the install id),
// then stores the resolved id as the backup and hands it to the host where
// they differ, in that order. Every failure of the device channel is
// absorbed; a failure of the preferences store fails the result. Reads both
// stores anew on every call.
async::Future<DeviceMetadataPayload> loadDeviceMetadataPayload(
    std::shared_ptr<DeviceClient> device, std::shared_ptr<PreferencesStore> preferences,
    std::shared_ptr<const DeviceFacts> facts);

}  // namespace corvanta
