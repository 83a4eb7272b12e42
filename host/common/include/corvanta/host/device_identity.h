#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::host {

// The OS side of the device identity: two copies of the stable id, the
// machine id, SHA-256, a secure random source and the computer name. On
// Windows the copies are the identity file and the per-user registry value;
// on Linux both are files (XDG data and config folders). Every operation
// reports failure as an empty value or false.
class IdentityPlatform {
 public:
  virtual ~IdentityPlatform() = default;

  // The identity file's text after its byte-order mark, undecoded; nothing
  // when there is no usable path or the file cannot be read. Only the start
  // matters: a platform may stop reading after a few kilobytes.
  virtual std::optional<std::string> ReadIdentityFile() = 0;
  // Writes a byte-order mark and the id, no line end.
  virtual bool WriteIdentityFile(const std::string& id) = 0;

  // The second copy as stored (UTF-8), or empty when it is missing,
  // unreadable, of another type or longer than it may be.
  virtual std::string ReadRegistryCopy() = 0;
  virtual bool WriteRegistryCopy(const std::string& id) = 0;

  // The machine's own id as stored (UTF-8), or empty when it cannot be read.
  virtual std::string ReadMachineId() = 0;

  virtual std::optional<std::array<uint8_t, 32>> Sha256(std::string_view bytes) = 0;
  // A 32-bit value from the system's cryptographically secure source.
  virtual uint32_t SecureRandom32() = 0;
  // The computer's name in UTF-8, empty when it cannot be read.
  virtual std::string ComputerName() = 0;
};

// Platform words that appear in the identity and the record.
struct IdentityLabels {
  // Prefix of the machine-derived id and part of the hashed text.
  std::string machine_kind;
  // The record's "source" field.
  std::string source;
};

inline const IdentityLabels kWindowsIdentityLabels{"windows_machine", "windows_appdata"};
inline const IdentityLabels kLinuxIdentityLabels{"linux_machine", "linux_xdg"};

// At most this many characters of the identity file's first line count.
inline constexpr size_t kIdentityLineMaxChars = 127;

// The stable device id held in two copies that repair each other, the file's
// copy winning. Nothing is cached: every call reads the copies again.
class DeviceIdentity {
 public:
  DeviceIdentity(IdentityPlatform& platform, IdentityLabels labels);

  // Never empty. Repairs a missing or different second copy from the file,
  // a missing file from the second copy, and creates both when neither
  // exists (machine-derived id, else 32 random upper-case hex digits).
  std::string LoadStableDeviceId();
  // Trims; an empty result stores nothing and returns false. Otherwise writes
  // the file and then the second copy (both always attempted) and returns
  // whether at least one write succeeded.
  bool StoreStableDeviceId(std::string_view value);
  // machine_kind + "_" + 64 hex digits of SHA-256("corvanta:" + machine_kind
  // + ":" + machine id), or empty when the machine id or the hash is missing.
  std::string DeriveMachineDeviceId();
  // 64 lower-case hex digits, or empty when hashing fails.
  std::string Sha256Hex(std::string_view bytes);
  std::string DeviceName();

  const IdentityLabels& labels() const { return labels_; }

 private:
  std::string ReadFileValue();
  std::string RandomId();

  IdentityPlatform& platform_;
  IdentityLabels labels_;
};

}  // namespace corvanta::host
