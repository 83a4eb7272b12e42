#include "corvanta/host/device_identity.h"

#include <cstdio>

#include "corvanta/host/text.h"

namespace corvanta::host {
namespace {
constexpr char kHashPrefix[] = "corvanta:";
}  // namespace

DeviceIdentity::DeviceIdentity(IdentityPlatform& platform, IdentityLabels labels)
    : platform_(platform), labels_(std::move(labels)) {}

std::string DeviceIdentity::ReadFileValue() {
  auto text = platform_.ReadIdentityFile();
  if (!text) return {};
  return TrimAsciiWhitespace(FirstLine(*text, kIdentityLineMaxChars));
}

std::string DeviceIdentity::LoadStableDeviceId() {
  // The file wins: it is the copy a user can see and restore by hand.
  if (std::string file = ReadFileValue(); !file.empty()) {
    if (TrimAsciiWhitespace(platform_.ReadRegistryCopy()) != file) {
      platform_.WriteRegistryCopy(file);
    }
    return file;
  }
  if (std::string registry = TrimAsciiWhitespace(platform_.ReadRegistryCopy()); !registry.empty()) {
    platform_.WriteIdentityFile(registry);
    return registry;
  }
  if (std::string derived = DeriveMachineDeviceId(); !derived.empty()) {
    StoreStableDeviceId(derived);
    return derived;
  }
  std::string random = RandomId();
  StoreStableDeviceId(random);
  return random;
}

bool DeviceIdentity::StoreStableDeviceId(std::string_view value) {
  std::string id = TrimAsciiWhitespace(value);
  if (id.empty()) return false;
  bool file_ok = platform_.WriteIdentityFile(id);
  bool registry_ok = platform_.WriteRegistryCopy(id);
  return file_ok || registry_ok;
}

std::string DeviceIdentity::DeriveMachineDeviceId() {
  std::string machine = TrimAsciiWhitespace(platform_.ReadMachineId());
  if (machine.empty()) return {};
  std::string hash = Sha256Hex(kHashPrefix + labels_.machine_kind + ":" + machine);
  if (hash.empty()) return {};
  return labels_.machine_kind + "_" + hash;
}

std::string DeviceIdentity::Sha256Hex(std::string_view bytes) {
  auto digest = platform_.Sha256(bytes);
  if (!digest) return {};
  return HexLower(digest->data(), digest->size());
}

std::string DeviceIdentity::DeviceName() { return platform_.ComputerName(); }

std::string DeviceIdentity::RandomId() {
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08X", static_cast<unsigned>(platform_.SecureRandom32()));
    id += part;
  }
  return id;
}

}  // namespace corvanta::host
