// rand_s is declared only when this is defined before the CRT headers.
#define _CRT_RAND_S
#include "win32_identity_platform.h"

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstdlib>
#include <vector>

#include "corvanta/host/text.h"
#include "corvanta/os/user_folders.h"
#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host {
namespace {

constexpr wchar_t kIdentityKey[] = L"Software\\Corvanta";
constexpr wchar_t kIdentityValue[] = L"StableDeviceId";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// Enough for the 127 characters that count, whatever their encoding.
constexpr size_t kIdentityReadLimit = 4096;

}  // namespace

std::wstring IdentityFilePath() {
  auto base = os::UserBaseFolder();
  if (!base) return {};
  std::wstring folder = base->wstring() + L"\\Corvanta";
  // This also fails when the folder already exists, which is fine. If the folder is still missing
  // afterwards, opening the file inside it fails and the caller reports that.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\device_identity.txt";
}

std::string Sha256Hex(std::string_view bytes) {
  Win32IdentityPlatform platform;
  auto digest = platform.Sha256(bytes);
  return digest ? HexLower(digest->data(), digest->size()) : std::string();
}

// A missing file or base folder gives nothing, while an empty file gives an empty string. Bytes
// past the read limit are ignored.
std::optional<std::string> Win32IdentityPlatform::ReadIdentityFile() {
  std::wstring path = IdentityFilePath();
  if (path.empty()) return std::nullopt;
  os::UniqueFile file(_wfopen(path.c_str(), L"rb"));
  if (!file) return std::nullopt;
  std::string text(kIdentityReadLimit, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  // WriteIdentityFile puts this three-byte mark in front of the id; left in place, it would become
  // part of the id.
  if (text.starts_with(kByteOrderMark)) text.erase(0, 3);
  return text;
}

bool Win32IdentityPlatform::WriteIdentityFile(const std::string& id) {
  std::wstring path = IdentityFilePath();
  if (path.empty()) return false;
  // Opening with "wb" empties an existing file at once, so a write that fails later does not bring
  // the old id back.
  os::UniqueFile file(_wfopen(path.c_str(), L"wb"));
  if (!file) return false;
  bool written = std::fwrite(kByteOrderMark, 1, 3, file.get()) == 3 &&
                 std::fwrite(id.data(), 1, id.size(), file.get()) == id.size();
  // Buffered data may reach the file only in fclose, so its result counts too. release() gives up
  // ownership first, or the destructor would close the stream a second time. fclose stands before
  // written so that the file is closed even after a failed write.
  return std::fclose(file.release()) == 0 && written;
}

std::string Win32IdentityPlatform::ReadRegistryCopy() {
  wchar_t buffer[128] = {};  // 256 bytes: 127 characters and the terminating zero
  DWORD size = sizeof buffer;
  // RegGetValueW guarantees the terminating zero that the conversion below relies on. A value of
  // another type, or one too long for the buffer, makes the call fail and reads as empty.
  if (RegGetValueW(HKEY_CURRENT_USER, kIdentityKey, kIdentityValue, RRF_RT_REG_SZ | RRF_NOEXPAND,
                   nullptr, buffer, &size) != ERROR_SUCCESS) {
    return {};
  }
  return TrimAsciiWhitespace(os::WideToUtf8(buffer).value_or(std::string()));
}

bool Win32IdentityPlatform::WriteRegistryCopy(const std::string& id) {
  auto wide = os::Utf8ToWide(id);
  // Text that is not valid UTF-8, or is empty, is refused before the key is created, so an
  // existing copy stays as it is.
  if (!wide || wide->empty()) return false;
  os::UniqueRegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kIdentityKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // REG_SZ data is counted in bytes with its terminating zero: an id of 36 characters gives (36 +
  // 1) * 2 = 74.
  auto bytes = static_cast<DWORD>((wide->size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.get(), kIdentityValue, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wide->c_str()), bytes) == ERROR_SUCCESS;
}

std::string Win32IdentityPlatform::ReadMachineId() {
  constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Cryptography";
  os::UniqueRegKey key;
  // A 32-bit process is normally redirected to its own view of this key, so the 64-bit view is
  // asked for first. The second attempt, without that flag, runs only when the first fails.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) !=
          ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t buffer[257] = {};  // 512 bytes for the query, one more zero that stays
  // RegQueryValueExW does not promise a terminating zero. The query may fill 256 characters, and
  // the 257th stays zero, so the conversion below finds an end.
  DWORD size = 512;
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return TrimAsciiWhitespace(os::WideToUtf8(buffer).value_or(std::string()));
}

std::optional<std::array<uint8_t, 32>> Win32IdentityPlatform::Sha256(std::string_view bytes) {
  os::UniqueAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  DWORD object_length = 0, digest_length = 0, got = 0;
  if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH,
                                        reinterpret_cast<PUCHAR>(&object_length),
                                        sizeof object_length, &got, 0)) ||
      !BCRYPT_SUCCESS(BCryptGetProperty(algorithm.get(), BCRYPT_HASH_LENGTH,
                                        reinterpret_cast<PUCHAR>(&digest_length),
                                        sizeof digest_length, &got, 0)) ||
      digest_length != 32) {
    return std::nullopt;
  }
  // BCrypt keeps the hash state in this buffer, so it must outlive the hash. Locals are destroyed
  // in reverse order: first the hash, then this buffer, and the algorithm last.
  std::vector<UCHAR> object(object_length);
  std::array<uint8_t, 32> digest{};
  os::UniqueHash hash;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), object.data(), object_length,
                                       nullptr, 0, 0)) ||
      !BCRYPT_SUCCESS(BCryptHashData(hash.get(),
                                     reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                     static_cast<ULONG>(bytes.size()), 0)) ||
      !BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), digest_length, 0))) {
    return std::nullopt;
  }
  return digest;
}

uint32_t Win32IdentityPlatform::SecureRandom32() {
  uint32_t value = 0;
  // The system-preferred flag requires a null algorithm handle, so no provider has to be opened.
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return value;
  }
  // The CRT's secure source, for systems whose provider refuses.
  unsigned int fallback = 0;
  rand_s(&fallback);
  return fallback;
}

std::string Win32IdentityPlatform::ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Going in, size is the buffer's capacity with the terminating zero; coming out, it is the
  // length without it, which is why it can bound the view below.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return os::WideToUtf8(std::wstring_view(name, size)).value_or(std::string());
}

}  // namespace corvanta::host
