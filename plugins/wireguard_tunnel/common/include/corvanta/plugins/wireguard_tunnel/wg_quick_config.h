#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta::plugins::wireguard {

// An IPv4 or IPv6 network in canonical form: host bits below the prefix are
// cleared, so "10.7.0.5/24" reads back as "10.7.0.0/24".
struct IpNetwork {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};  // IPv4 uses the first four
  int prefix = 0;

  bool IsDefaultRoute() const { return prefix == 0; }
  std::string AddressText() const;  // "10.7.0.0", "fd00::"
  std::string ToString() const;     // "10.7.0.0/24"
  friend bool operator==(const IpNetwork&, const IpNetwork&) = default;
};

// An interface address: the address keeps its host bits ("10.7.0.2/32").
struct IpInterfaceAddress {
  IpNetwork address;  // bytes as written, not masked
  std::string ToString() const;
};

// Parses "a.b.c.d" or an IPv6 text (with "::", optionally ending in a dotted
// IPv4 part); no zone, no brackets.
std::optional<IpNetwork> ParseIpAddress(std::string_view text);

// The key material stays in these fields only: no message, log line or
// command line ever carries it.
struct WgKey {
  std::string base64;  // 44 characters, 32 bytes
  friend bool operator==(const WgKey&, const WgKey&) = default;
};

struct WgPeer {
  WgKey public_key;
  std::optional<WgKey> preshared_key;
  std::vector<IpNetwork> allowed_ips;
  std::string endpoint;                     // "host:port" or "[v6]:port"; empty when absent
  std::optional<int> persistent_keepalive;  // seconds, 1..65535; absent when off
};

struct WgInterface {
  WgKey private_key;
  std::vector<IpInterfaceAddress> addresses;
  std::vector<IpNetwork> dns_servers;   // prefix 32/128
  std::vector<std::string> dns_search;  // the DNS entries that are names
  std::optional<int> listen_port;
  std::optional<int> mtu;
  std::optional<uint32_t> fwmark;
};

// One wg-quick text, checked once. Hooks (PreUp, PostUp, PreDown, PostDown)
// and SaveConfig are refused: they would run commands or write files with the
// program's privileges.
struct WgQuickConfig {
  WgInterface interface;
  std::vector<WgPeer> peers;

  bool HasDefaultRoute(bool v6) const;
  // The text `wg setconf` reads on standard input: keys, port, mark and peers;
  // no addresses, DNS or MTU (those are for `ip` and the resolver).
  std::string ToSetconfText() const;
};

// Why a text was refused. The message names the line (1-based, 0 when the
// fault is the text as a whole) and the key, never a value; its words are
// chosen so the app maps it to the invalid-configuration message.
struct WgQuickError {
  int line = 0;
  std::string key;
  std::string message;
};

// Texts above this size are refused before parsing.
inline constexpr std::size_t kMaxWgQuickTextSize = 64 * 1024;

std::variant<WgQuickConfig, WgQuickError> ParseWgQuick(std::string_view text);

}  // namespace corvanta::plugins::wireguard
