#pragma once

#include <string>

#include "corvanta/host/device_identity.h"

namespace corvanta::host {

// The identity's OS side on Linux. The two copies are files:
// $XDG_DATA_HOME/Corvanta/device_identity.txt (the file, which wins) and
// $XDG_CONFIG_HOME/Corvanta/stable_device_id (in the registry value's role,
// with its limit of 127 characters). The machine id is /etc/machine-id and
// the device name the host name.
class LinuxIdentityPlatform final : public IdentityPlatform {
 public:
  explicit LinuxIdentityPlatform(std::string machine_id_path = "/etc/machine-id");

  static std::string IdentityFilePath();
  static std::string SecondCopyPath();

  std::optional<std::string> ReadIdentityFile() override;
  bool WriteIdentityFile(const std::string& id) override;
  std::string ReadRegistryCopy() override;
  bool WriteRegistryCopy(const std::string& id) override;
  std::string ReadMachineId() override;
  std::optional<std::array<uint8_t, 32>> Sha256(std::string_view bytes) override;
  uint32_t SecureRandom32() override;
  std::string ComputerName() override;

 private:
  std::string machine_id_path_;
};

}  // namespace corvanta::host
