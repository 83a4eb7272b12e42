#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "corvanta/host/device_identity.h"

namespace corvanta::host::testing {

// In-memory copies with switchable failures. The "hash" is not SHA-256: its
// digest byte i is (i + input length) mod 256, enough to tell inputs apart
// and to check the hex form; real hashes are tested on each platform.
class FakeIdentityPlatform final : public IdentityPlatform {
 public:
  std::optional<std::string> file;  // text after the byte-order mark
  std::string registry;
  std::string machine_id;
  bool file_writable = true;
  bool registry_writable = true;
  bool hash_fails = false;
  std::deque<uint32_t> random_values;
  std::string computer_name = "DESKTOP-01";

  std::vector<std::string> file_writes, registry_writes, hash_inputs;

  std::optional<std::string> ReadIdentityFile() override { return file; }
  bool WriteIdentityFile(const std::string& id) override {
    file_writes.push_back(id);
    if (!file_writable) return false;
    file = id;
    return true;
  }
  std::string ReadRegistryCopy() override { return registry; }
  bool WriteRegistryCopy(const std::string& id) override {
    registry_writes.push_back(id);
    if (!registry_writable) return false;
    registry = id;
    return true;
  }
  std::string ReadMachineId() override { return machine_id; }
  std::optional<std::array<uint8_t, 32>> Sha256(std::string_view bytes) override {
    hash_inputs.emplace_back(bytes);
    if (hash_fails) return std::nullopt;
    std::array<uint8_t, 32> digest{};
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i + bytes.size());
    return digest;
  }
  uint32_t SecureRandom32() override {
    if (random_values.empty()) return 0xDEADBEEF;
    uint32_t v = random_values.front();
    random_values.pop_front();
    return v;
  }
  std::string ComputerName() override { return computer_name; }

  void ForgetWrites() {
    file_writes.clear();
    registry_writes.clear();
  }
};

}  // namespace corvanta::host::testing
