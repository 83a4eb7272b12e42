#pragma once

#include <string>

#include "corvanta/host/device_identity.h"

namespace corvanta::host {

// base\Corvanta\device_identity.txt, creating base\Corvanta on the way; empty
// without a base folder.
std::wstring IdentityFilePath();

// SHA-256 through the system's "SHA256" provider as 64 lower-case hex
// digits; empty when any step of the provider fails.
std::string Sha256Hex(std::string_view bytes);

// The identity's OS side on Windows: the identity file, the per-user
// registry value HKCU\Software\Corvanta\StableDeviceId, the machine GUID,
// BCrypt and the NetBIOS computer name.
class Win32IdentityPlatform final : public IdentityPlatform {
 public:
  std::optional<std::string> ReadIdentityFile() override;
  bool WriteIdentityFile(const std::string& id) override;
  std::string ReadRegistryCopy() override;
  bool WriteRegistryCopy(const std::string& id) override;
  std::string ReadMachineId() override;
  std::optional<std::array<uint8_t, 32>> Sha256(std::string_view bytes) override;
  uint32_t SecureRandom32() override;
  std::string ComputerName() override;
};

}  // namespace corvanta::host
