#include "corvanta/host/text.h"

#include "corvanta/os/utf16.h"

namespace corvanta::host {
namespace {

bool IsAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string TrimAsciiWhitespace(std::string_view value) {
  size_t begin = 0;
  size_t end = value.size();
  while (begin < end && IsAsciiWhitespace(value[begin])) ++begin;
  while (end > begin && IsAsciiWhitespace(value[end - 1])) --end;
  return std::string(value.substr(begin, end - begin));
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) os::AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

std::string FirstLine(std::string_view utf8, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp;
    size_t len = os::DecodeUtf8(utf8, i, cp);
    size_t cost = 1;
    if (len == 0) {
      len = 1;
      cp = 0xFFFD;
    } else if (cp >= 0x10000) {
      cost = 2;
    }
    if (units + cost > max_units) break;
    units += cost;
    i += len;
    if (cp == '\n' && len == 1) break;
  }
  return std::string(utf8.substr(0, i));
}

std::string HexLower(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace corvanta::host
