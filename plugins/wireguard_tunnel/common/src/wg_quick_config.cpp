/*
 * Reads a wg-quick text line by line into a WgQuickConfig and stops at the first fault. Run cuts
 * the lines; Line drops comments, follows the sections and looks each key up in the table of the
 * current one; Value checks the value and stores it in the interface or the newest peer. Finish
 * then checks what only the whole text can show. Errors name line and key but not the value.
 * ToSetconfText writes the part of the result that `wg setconf` takes.
 */
#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace corvanta::plugins::wireguard {
namespace {

// Every key the parser knows, in the spelling messages use.
enum class Key {
  kPrivateKey,
  kAddress,
  kDns,
  kListenPort,
  kMtu,
  kFwMark,
  kPublicKey,
  kPresharedKey,
  kAllowedIps,
  kEndpoint,
  kPersistentKeepalive,
  // Shared by all refused keys. Line turns them away before Value is called.
  kHook,
};

// `lower` must be `name` in lower case, since Find compares it with the lowered key from the text;
// `name` is what the error messages show.
struct KeyInfo {
  std::string_view lower;
  std::string_view name;
  Key key;
  bool list;  // may appear on several lines; the entries add up
};

// One table per section: a key that stands in the wrong section is simply not found and is
// reported as unknown there.
constexpr KeyInfo kInterfaceKeys[] = {
    {"privatekey", "PrivateKey", Key::kPrivateKey, false},
    {"address", "Address", Key::kAddress, true},
    {"dns", "DNS", Key::kDns, true},
    {"listenport", "ListenPort", Key::kListenPort, false},
    {"mtu", "MTU", Key::kMtu, false},
    {"fwmark", "FwMark", Key::kFwMark, false},
};
constexpr KeyInfo kPeerKeys[] = {
    {"publickey", "PublicKey", Key::kPublicKey, false},
    {"presharedkey", "PresharedKey", Key::kPresharedKey, false},
    {"allowedips", "AllowedIPs", Key::kAllowedIps, true},
    {"endpoint", "Endpoint", Key::kEndpoint, false},
    {"persistentkeepalive", "PersistentKeepalive", Key::kPersistentKeepalive, false},
};
// Refused in any section and any case: each would run a command or write a
// file with the program's rights.
constexpr KeyInfo kHookKeys[] = {
    {"preup", "PreUp", Key::kHook, false},           {"postup", "PostUp", Key::kHook, false},
    {"predown", "PreDown", Key::kHook, false},       {"postdown", "PostDown", Key::kHook, false},
    {"saveconfig", "SaveConfig", Key::kHook, false},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7f
  // can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

template <std::size_t N>
const KeyInfo* Find(const KeyInfo (&table)[N], std::string_view lower) {
  for (const KeyInfo& info : table) {
    if (info.lower == lower) return &info;
  }
  return nullptr;
}

std::vector<std::string_view> SplitList(std::string_view value) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = value.find(',', start);
    items.push_back(Trim(value.substr(start, comma == value.npos ? value.npos : comma - start)));
    if (comma == value.npos) return items;
    start = comma + 1;
  }
}

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
  // Ten characters are just enough for the largest 32-bit value in either form, 4294967295 or
  // 0xffffffff, and far from overflowing 64 bits.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end is compared too: "80x" is
  // refused, and so is a bare "0x", read as a decimal 0 with a rest.
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

bool IsBase64Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
}

// Expects a character that IsBase64Char accepts; whatever is left at the end counts as '/'.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

// 32 bytes in base64: 43 characters, the last carrying two unused bits that
// must be zero, then one '='.
bool IsKey(std::string_view text) {
  if (text.size() != 44 || text[43] != '=') return false;
  for (std::size_t i = 0; i < 43; ++i) {
    if (!IsBase64Char(text[i])) return false;
  }
  // 43 characters carry 258 bits, two more than the key. 'E' (4) passes as the last one, 'B' (1)
  // does not, so each key has exactly one accepted spelling.
  return Base64Value(text[42]) % 4 == 0;
}

// Checks lengths as DNS sets them, 253 in all and 63 per label; `label` counts the characters
// since the last dot. An empty label is refused when a dot follows it, so one closing dot is
// accepted.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (c == '-' && label == 0) return false;
    if (++label > 63) return false;
  }
  return true;
}

// Without a slash the prefix stays at the full 32 or 128 from ParseIpAddress. Interface addresses
// are read without masking, because their host bits are the address itself.
std::optional<IpNetwork> ParseNetwork(std::string_view text, bool mask_host_bits) {
  const std::size_t slash = text.find('/');
  auto ip = ParseIpAddress(text.substr(0, slash));
  if (!ip) return std::nullopt;
  if (slash != text.npos) {
    std::string_view digits = text.substr(slash + 1);
    if (digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    auto prefix = ParseNumber(digits, ip->v6 ? 128 : 32);
    if (!prefix || digits.find_first_not_of("0123456789") != digits.npos) return std::nullopt;
    ip->prefix = static_cast<int>(*prefix);
  }
  if (mask_host_bits) {
    for (int bit = ip->prefix; bit < (ip->v6 ? 128 : 32); ++bit) {
      ip->bytes[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
    }
  }
  return ip;
}

bool IsEndpoint(std::string_view text) {
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // In "[::1]:51820" the bracket closes at index 4, the host is the three characters before it
    // and the port starts at index 6.
    if (close == text.npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    auto ip = ParseIpAddress(host);
    if (!ip || !ip->v6) return false;
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == text.npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // An IPv6 address needs its brackets, or its last group reads as the port.
    if (host.find(':') != host.npos) return false;
    if (!ParseIpAddress(host) && !IsHostName(host)) return false;
  }
  auto number = ParseNumber(port, 65535);
  // ParseNumber also takes hexadecimal, so the digits are checked here to refuse a port such as
  // "0x50".
  return number && *number > 0 && port.find_first_not_of("0123456789") == port.npos;
}

class Parser {
 public:
  std::variant<WgQuickConfig, WgQuickError> Run(std::string_view text) {
    if (text.size() > kMaxWgQuickTextSize)
      return Fail(0, {}, "the configuration text is too large");
    int number = 0;
    std::size_t pos = 0;
    // Using <= gives the text after the last newline its turn, even when it is empty; without a
    // further newline `pos` becomes size + 1 and ends the loop.
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      std::string_view line = text.substr(pos, end == text.npos ? text.npos : end - pos);
      pos = end == text.npos ? text.size() + 1 : end + 1;
      ++number;
      if (auto error = Line(number, line)) return *error;
    }
    return Finish();
  }

 private:
  enum class Section { kNone, kInterface, kPeer };

  static WgQuickError Fail(int line, std::string_view key, std::string_view why) {
    WgQuickError error{line, std::string(key), {}};
    if (line > 0) error.message = "line " + std::to_string(line) + ": ";
    if (!key.empty()) error.message += std::string(key) + ": ";
    error.message += why;
    return error;
  }

  std::optional<WgQuickError> Line(int number, std::string_view line) {
    // Texts with Windows line ends leave a '\r' here, which the control-character check below
    // would refuse.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        return Fail(number, {}, "control character in the line");
      }
    }
    // Everything from the first '#' on is a comment, also behind a value. The control characters
    // were checked before this cut, so they are refused inside comments as well.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) return std::nullopt;
    if (line.front() == '[') {
      const std::string name = Lower(line);
      if (name == "[interface]") {
        if (seen_interface_) return Fail(number, {}, "second [Interface] section");
        seen_interface_ = true;
        section_ = Section::kInterface;
      } else if (name == "[peer]") {
        // Each [Peer] header opens a new peer, and the keys that follow go to it until the next
        // header.
        config_.peers.emplace_back();
        section_ = Section::kPeer;
      } else {
        return Fail(number, {}, "unknown section");
      }
      // Repeats are counted per section, so each peer can have its own PublicKey.
      seen_.clear();
      return std::nullopt;
    }
    // The first '=' separates key and value; the one that ends a base64 key stays in the value.
    const std::size_t eq = line.find('=');
    if (eq == line.npos) return Fail(number, {}, "not a key = value line");
    const std::string lower = Lower(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    // Looked up before the section's table, so hooks get their own message even outside any
    // section.
    if (const KeyInfo* hook = Find(kHookKeys, lower)) {
      return Fail(number, hook->name, "hook lines are not accepted");
    }
    const KeyInfo* info = section_ == Section::kInterface ? Find(kInterfaceKeys, lower)
                          : section_ == Section::kPeer    ? Find(kPeerKeys, lower)
                                                          : nullptr;
    if (!info) {
      if (section_ == Section::kNone) return Fail(number, {}, "key outside any section");
      return Fail(number, KeyLabel(lower), "unknown key in this section");
    }
    // Entries of list keys from several lines add up; a second line for any other key is refused
    // rather than overriding the first.
    if (!info->list && std::find(seen_.begin(), seen_.end(), info->key) != seen_.end()) {
      return Fail(number, info->name, "repeated key");
    }
    seen_.push_back(info->key);
    if (value.empty()) return Fail(number, info->name, "empty value");
    // A list that fails midway has already stored its first entries. That does no harm, because
    // Run returns the error and the half-filled configuration is dropped.
    if (!Value(*info, value)) return Fail(number, info->name, Expected(info->key));
    return std::nullopt;
  }

  // An unknown key is named only when it looks like a key; anything else
  // might be a value pasted into the wrong place.
  static std::string KeyLabel(const std::string& lower) {
    // A base64 key pasted alone on a line is split at its closing '=', so its 43 characters arrive
    // here as a key name; the limit of 32 keeps them out of the message.
    const bool plain =
        !lower.empty() && lower.size() <= 32 && std::all_of(lower.begin(), lower.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c));
        });
    return plain ? lower : std::string();
  }

  // The ranges in these texts repeat the limits checked in Value; change both together.
  static std::string_view Expected(Key key) {
    switch (key) {
      case Key::kPrivateKey:
      case Key::kPublicKey:
      case Key::kPresharedKey:
        return "not a 32-byte base64 key";
      case Key::kAddress:
        return "not a list of IP addresses with optional prefix lengths";
      case Key::kDns:
        return "not a list of IP addresses and domain names";
      case Key::kListenPort:
        return "not a port number from 1 to 65535";
      case Key::kMtu:
        return "not an MTU from 576 to 65535";
      case Key::kFwMark:
        return "not a 32-bit mark or off";
      case Key::kAllowedIps:
        return "not a list of IP networks";
      case Key::kEndpoint:
        return "not a host:port or [IPv6]:port endpoint";
      case Key::kPersistentKeepalive:
        return "not a number of seconds from 0 to 65535 or off";
      case Key::kHook:
        break;
    }
    return "bad value";
  }

  bool Value(const KeyInfo& info, std::string_view value) {
    WgInterface& iface = config_.interface;
    switch (info.key) {
      case Key::kPrivateKey:
        if (!IsKey(value)) return false;
        iface.private_key.base64 = std::string(value);
        return true;
      case Key::kAddress:
        for (std::string_view item : SplitList(value)) {
          auto ip = ParseNetwork(item, false);
          if (!ip) return false;
          iface.addresses.push_back({*ip});
        }
        return true;
      case Key::kDns:
        for (std::string_view item : SplitList(value)) {
          if (auto ip = ParseIpAddress(item)) {
            iface.dns_servers.push_back(*ip);
          } else if (IsHostName(item)) {
            iface.dns_search.emplace_back(item);
          } else {
            return false;
          }
        }
        return true;
      case Key::kListenPort: {
        auto port = ParseDecimal(value, 65535);
        if (!port || *port == 0) return false;
        iface.listen_port = static_cast<int>(*port);
        return true;
      }
      case Key::kMtu: {
        auto mtu = ParseDecimal(value, 65535);
        if (!mtu || *mtu < 576) return false;
        iface.mtu = static_cast<int>(*mtu);
        return true;
      }
      case Key::kFwMark: {
        // "off" and 0 both leave the mark unset, so ToSetconfText writes no FwMark line.
        // Hexadecimal is accepted here: 0xca6c is stored as 51820.
        if (Lower(value) == "off") return true;
        auto mark = ParseNumber(value, 0xffffffffu);
        if (!mark) return false;
        if (*mark != 0) iface.fwmark = static_cast<uint32_t>(*mark);
        return true;
      }
      case Key::kPublicKey:
        if (!IsKey(value)) return false;
        Peer().public_key.base64 = std::string(value);
        return true;
      case Key::kPresharedKey:
        if (!IsKey(value)) return false;
        Peer().preshared_key = WgKey{std::string(value)};
        return true;
      case Key::kAllowedIps:
        for (std::string_view item : SplitList(value)) {
          auto network = ParseNetwork(item, true);
          if (!network) return false;
          Peer().allowed_ips.push_back(*network);
        }
        return true;
      case Key::kEndpoint:
        if (!IsEndpoint(value)) return false;
        Peer().endpoint = std::string(value);
        return true;
      case Key::kPersistentKeepalive: {
        if (Lower(value) == "off") return true;
        auto seconds = ParseDecimal(value, 65535);
        if (!seconds) return false;
        // As with the mark, 0 means off and is stored as absent.
        if (*seconds != 0) Peer().persistent_keepalive = static_cast<int>(*seconds);
        return true;
      }
      case Key::kHook:
        break;
    }
    return false;
  }

  // For values where hexadecimal is not wanted. An empty text passes the digit test but is refused
  // by ParseNumber.
  static std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
    if (text.find_first_not_of("0123456789") != text.npos) return std::nullopt;
    return ParseNumber(text, max);
  }

  // Valid only inside a [Peer] section: back() on an empty vector is undefined. Line keeps to
  // this, since it finds peer keys only after a [Peer] header has added an entry.
  WgPeer& Peer() { return config_.peers.back(); }

  std::variant<WgQuickConfig, WgQuickError> Finish() {
    if (!seen_interface_) return Fail(0, {}, "no [Interface] section");
    if (config_.interface.private_key.base64.empty()) {
      return Fail(0, "PrivateKey", "missing in [Interface]");
    }
    if (config_.interface.addresses.empty()) return Fail(0, "Address", "missing in [Interface]");
    if (config_.peers.empty()) return Fail(0, {}, "no [Peer] section");
    for (const WgPeer& peer : config_.peers) {
      if (peer.public_key.base64.empty())
        return Fail(0, "PublicKey", "missing in a [Peer] section");
    }
    // Moves the member out, which a plain return would copy, keys included. The parser is used up
    // afterwards, so ParseWgQuick makes a new one for each text.
    return std::move(config_);
  }

  WgQuickConfig config_;
  Section section_ = Section::kNone;
  bool seen_interface_ = false;
  std::vector<Key> seen_;  // single-valued keys of the current section
};

}  // namespace

bool WgQuickConfig::HasDefaultRoute(bool v6) const {
  for (const WgPeer& peer : peers) {
    for (const IpNetwork& network : peer.allowed_ips) {
      if (network.v6 == v6 && network.IsDefaultRoute()) return true;
    }
  }
  return false;
}

// The result holds the private and preshared keys in clear, so it must not reach a log or a
// command line. Values that came through ParseWgQuick hold no line breaks, so each stays on its
// own line.
std::string WgQuickConfig::ToSetconfText() const {
  std::string text = "[Interface]\nPrivateKey = " + interface.private_key.base64 + "\n";
  if (interface.listen_port)
    text += "ListenPort = " + std::to_string(*interface.listen_port) + "\n";
  if (interface.fwmark) text += "FwMark = " + std::to_string(*interface.fwmark) + "\n";
  for (const WgPeer& peer : peers) {
    text += "\n[Peer]\nPublicKey = " + peer.public_key.base64 + "\n";
    if (peer.preshared_key) text += "PresharedKey = " + peer.preshared_key->base64 + "\n";
    if (!peer.allowed_ips.empty()) {
      text += "AllowedIPs = ";
      for (std::size_t i = 0; i < peer.allowed_ips.size(); ++i) {
        text += (i ? ", " : "") + peer.allowed_ips[i].ToString();
      }
      text += "\n";
    }
    if (!peer.endpoint.empty()) text += "Endpoint = " + peer.endpoint + "\n";
    if (peer.persistent_keepalive) {
      text += "PersistentKeepalive = " + std::to_string(*peer.persistent_keepalive) + "\n";
    }
  }
  return text;
}

std::variant<WgQuickConfig, WgQuickError> ParseWgQuick(std::string_view text) {
  return Parser().Run(text);
}

}  // namespace corvanta::plugins::wireguard
