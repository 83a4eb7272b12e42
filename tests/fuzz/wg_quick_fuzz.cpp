// Feeds arbitrary text to the wg-quick parser. Besides not crashing: an
// accepted text's networks print and read back the same, and a refusal
// never repeats a key-like value of the line it names.
#include <cstdlib>
#include <string>

#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

using namespace corvanta::plugins::wireguard;

namespace {

// Returns what follows the first '=' on the 1-based line, without surrounding blanks or a trailing
// CR. A line past the end of the text or without '=' gives an empty string.
std::string LineValue(std::string_view text, int number) {
  std::size_t pos = 0;
  for (int i = 1; i < number && pos != text.npos; ++i) {
    pos = text.find('\n', pos);
    if (pos != text.npos) ++pos;
  }
  if (pos == text.npos) return {};
  // On a last line without '\n', npos - pos is still at least what remains, and substr stops at
  // the end.
  std::string_view line = text.substr(pos, text.find('\n', pos) - pos);
  // Cutting at the first '=' keeps base64 padding in the value: "Key = abc=" gives "abc=".
  const std::size_t eq = line.find('=');
  if (eq == line.npos) return {};
  std::string value(line.substr(eq + 1));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
    value.pop_back();
  }
  return value;
}

// Only the family and the address bytes are compared.
void RoundTrip(const IpNetwork& network) {
  auto back = ParseIpAddress(network.AddressText());
  if (!back || back->v6 != network.v6 || back->bytes != network.bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = ParseWgQuick(text);
  if (auto* config = std::get_if<WgQuickConfig>(&result)) {
    for (const auto& address : config->interface.addresses) RoundTrip(address.address);
    for (const auto& server : config->interface.dns_servers) RoundTrip(server);
    for (const auto& peer : config->peers) {
      for (const auto& network : peer.allowed_ips) RoundTrip(network);
    }
    (void)config->ToSetconfText();
    return 0;
  }
  const auto& error = std::get<WgQuickError>(result);
  if (error.line > 0) {
    const std::string value = LineValue(text, error.line);
    // Short or ordinary words may turn up in a message by chance, so only values of 16 characters
    // or more, free of spaces and holding '=', '+' or '/', count as keys here.
    const bool key_like = value.size() >= 16 && value.find(' ') == value.npos &&
                          value.find_first_of("=+/") != value.npos;
    if (key_like && error.message.find(value) != std::string::npos) std::abort();
  }
  return 0;
}
