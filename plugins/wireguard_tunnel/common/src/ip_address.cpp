/*
 * Turns address text into network-order bytes and back. ParseIpAddress takes a colon as the sign
 * of IPv6 and hands the text to ParseIpv6 or ParseIpv4; ParseIpv6 splits at "::" and has
 * ParseGroups read each side. AddressText goes the other way and writes IPv6 in lower case with
 * the longest zero run shortened.
 */
#include <charconv>
#include <cstdio>

#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

namespace corvanta::plugins::wireguard {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads at most three digits per part, so the value stays below 1000; a fourth digit then fails
// the dot check or the end check. `out` may be partly written when this returns false.
bool ParseIpv4(std::string_view text, uint8_t* out) {
  int part = 0;
  std::size_t pos = 0;
  while (part < 4) {
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    // No leading zeros: "010" means octal to some parsers and decimal to others.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    out[part++] = static_cast<uint8_t>(value);
    if (part < 4) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
  }
  return pos == text.size();
}

// Groups of one side of "::" (or of the whole text without it).
bool ParseGroups(std::string_view text, std::vector<uint16_t>& groups, bool allow_ipv4_tail) {
  // A side of "::" may be empty, as in "::1". For a text without "::" the caller's count of eight
  // refuses it.
  if (text.empty()) return true;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find(':', pos);
    std::string_view group =
        text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    if (end == std::string_view::npos && allow_ipv4_tail && group.find('.') != group.npos) {
      uint8_t v4[4];
      if (!ParseIpv4(group, v4)) return false;
      groups.push_back(static_cast<uint16_t>(v4[0] << 8 | v4[1]));
      groups.push_back(static_cast<uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    // An empty group means a stray single colon, as in "1:" or ":1". Four hex digits at most keep
    // the value within 16 bits.
    if (group.empty() || group.size() > 4) return false;
    uint16_t value = 0;
    for (char c : group) {
      if (!IsHex(c)) return false;
      value = static_cast<uint16_t>(value << 4 | HexValue(c));
    }
    groups.push_back(value);
    if (groups.size() > 8) return false;
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

bool ParseIpv6(std::string_view text, uint8_t* out) {
  std::vector<uint16_t> head, tail;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!ParseGroups(text, head, true) || head.size() != 8) return false;
  } else {
    // Searching from gap + 1 also refuses ":::", where the second match overlaps the first.
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    std::string_view before = text.substr(0, gap), after = text.substr(gap + 2);
    // A dotted part may only end the whole text, so the side before "::" must not have one.
    if (!ParseGroups(before, head, false) || !ParseGroups(after, tail, true)) return false;
    // "::" stands for at least one zero group.
    if (head.size() + tail.size() > 7) return false;
  }
  std::array<uint16_t, 8> all{};
  for (std::size_t i = 0; i < head.size(); ++i) all[i] = head[i];
  // The tail is set against the end: in "fd00::1:2" the head fills group 0, the tail groups 6 and
  // 7, and the rest stay zero.
  for (std::size_t i = 0; i < tail.size(); ++i) all[8 - tail.size() + i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(all[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(all[i] & 0xff);
  }
  return true;
}

}  // namespace

std::optional<IpNetwork> ParseIpAddress(std::string_view text) {
  IpNetwork ip;
  if (text.find(':') != std::string_view::npos) {
    ip.v6 = true;
    ip.prefix = 128;
    if (!ParseIpv6(text, ip.bytes.data())) return std::nullopt;
  } else {
    ip.prefix = 32;
    if (!ParseIpv4(text, ip.bytes.data())) return std::nullopt;
  }
  return ip;
}

std::string IpNetwork::AddressText() const {
  if (!v6) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
  }
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i)
    groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The longest run of two or more zero groups becomes "::" (the first of
  // equal runs), as the usual text form has it.
  int best = -1, best_len = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_len && j - i >= 2) best = i, best_len = j - i;
    i = j;
  }
  std::string text;
  char buffer[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      text += "::";
      // The loop's own ++i takes the last step over the run.
      i += best_len - 1;
      continue;
    }
    // After "::" no further colon is due, so "fd00::1" does not come out as "fd00:::1".
    if (!text.empty() && text.back() != ':') text += ':';
    std::snprintf(buffer, sizeof buffer, "%x", groups[i]);
    text += buffer;
  }
  return text;
}

std::string IpNetwork::ToString() const { return AddressText() + "/" + std::to_string(prefix); }

std::string IpInterfaceAddress::ToString() const { return address.ToString(); }

}  // namespace corvanta::plugins::wireguard
