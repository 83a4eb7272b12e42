#include <windows.h>
// wincrypt.h needs windows.h first.
#include <dpapi.h>
#include <wincrypt.h>

#include <stdexcept>
#include <string_view>

#include "app/core/storage/secret_protection.h"

namespace corvanta {
namespace {

constexpr std::string_view kPrefix = "dpapi:";

std::string toBase64(const BYTE* data, DWORD size) {
  DWORD chars = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(data, size, flags, nullptr, &chars)) {
    throw std::runtime_error("base64 encoding failed");
  }
  std::string text(chars, '\0');
  if (!CryptBinaryToStringA(data, size, flags, text.data(), &chars)) {
    throw std::runtime_error("base64 encoding failed");
  }
  text.resize(chars);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::string> fromBase64(std::string_view text) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            nullptr, &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

// Owns a buffer that DPAPI allocated with LocalAlloc.
struct LocalBlob {
  DATA_BLOB blob{};
  LocalBlob() = default;
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  ~LocalBlob() {
    if (blob.pbData) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

}  // namespace

std::string protectSecret(const std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  LocalBlob out;
  // User scope (no CRYPTPROTECT_LOCAL_MACHINE): only this Windows account can
  // decrypt it.
  if (!CryptProtectData(&in, L"Corvanta session token", nullptr, nullptr, nullptr,
                        CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
    throw std::runtime_error("CryptProtectData failed: " + std::to_string(GetLastError()));
  }
  return std::string(kPrefix) + toBase64(out.blob.pbData, out.blob.cbData);
}

std::optional<std::string> unprotectSecret(const std::string& stored) {
  if (std::string_view(stored).substr(0, kPrefix.size()) != kPrefix) return stored;
  auto bytes = fromBase64(std::string_view(stored).substr(kPrefix.size()));
  if (!bytes) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(bytes->size()), reinterpret_cast<BYTE*>(bytes->data())};
  LocalBlob out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out.blob)) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

}  // namespace corvanta
