#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::devserver {

// Bytes from OpenSSL's CSPRNG; throws std::runtime_error when it fails.
std::string RandomBytes(std::size_t count);

std::string Base64(std::string_view bytes);
// URL-safe alphabet, no padding: for tokens that travel in URLs and headers.
std::string Base64Url(std::string_view bytes);
// Standard alphabet with padding; nothing for malformed input.
std::optional<std::string> Base64Decode(std::string_view text);
std::string Hex(std::string_view bytes);

std::string Sha256Hex(std::string_view data);

// A Curve25519 key pair in the form WireGuard configs use: 32 raw bytes each,
// base64-encoded.
struct WireguardKeyPair {
  std::string private_key;
  std::string public_key;
};

WireguardKeyPair GenerateWireguardKeyPair();
// The public key of a base64 private key; nothing when it is not a valid key.
std::optional<std::string> WireguardPublicKey(std::string_view private_key_base64);

}  // namespace corvanta::devserver
