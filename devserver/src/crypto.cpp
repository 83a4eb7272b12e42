/*
 * Wraps OpenSSL for random bytes, hashing, text encodings and WireGuard keys. Keys are handled as
 * 32 raw bytes inside and cross the interface as base64, so both key functions end in RawPublicKey
 * and Base64. Failures of the library's random source, digest or key generation throw, while
 * malformed base64 or a key of the wrong length gives an empty optional.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace corvanta::devserver {
namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

constexpr std::size_t kWireguardKeySize = 32;

std::string RawPublicKey(EVP_PKEY* key) {
  std::string raw(kWireguardKeySize, '\0');
  // In and out: the call reads it as the room available and sets it to the bytes written, which is
  // why it is checked again afterwards.
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 ||
      size != kWireguardKeySize) {
    throw std::runtime_error("cannot read an X25519 public key");
  }
  return raw;
}

}  // namespace

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // The length is passed as an int, so count has to fit in one.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random source failed");
  }
  return bytes;
}

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends. 32 bytes need 4 * 11 + 1 = 45; the resize then drops the NUL and
  // leaves 44.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Built on Base64, then stripped and translated: 16 bytes give 24 characters ending in "==", so 22
// remain.
std::string Base64Url(std::string_view bytes) {
  std::string text = Base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock by itself tolerates whitespace around the text, so the alphabet is checked
  // first to refuse it.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  // The decoder writes three bytes for every four characters, padding included, so the 44
  // characters of a 32-byte key need room for 33.
  std::string out(3 * text.size() / 4, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes; drop them.
  std::size_t size = static_cast<std::size_t>(written);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would give a negative index after the shift. The byte 0xAF
  // becomes "af".
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // The digest buffer is sized for the largest hash, so only the size bytes written are encoded:
  // 32 for SHA-256, giving 64 characters.
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

WireguardKeyPair GenerateWireguardKeyPair() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  if (!key) throw std::runtime_error("X25519 key generation failed");
  std::string raw_private(kWireguardKeySize, '\0');
  std::size_t size = raw_private.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(raw_private.data()),
                                   &size) != 1 ||
      size != kWireguardKeySize) {
    throw std::runtime_error("cannot read an X25519 private key");
  }
  return {Base64(raw_private), Base64(RawPublicKey(key.get()))};
}

std::optional<std::string> WireguardPublicKey(std::string_view private_key_base64) {
  const auto raw = Base64Decode(private_key_base64);
  // The length is checked after decoding, since well-formed base64 may hold any number of bytes.
  if (!raw || raw->size() != kWireguardKeySize) return std::nullopt;
  // OpenSSL derives the public half while loading the raw private key, so RawPublicKey can read it
  // straight away.
  PkeyPtr key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
  if (!key) return std::nullopt;
  return Base64(RawPublicKey(key.get()));
}

}  // namespace corvanta::devserver
