/*
 * Opens web addresses requested over a method channel. The handler reads the url argument, checks
 * it with IsWebAddress and only then passes it to the backend. A missing string and a refused
 * address each get their own error, and other methods are reported as not implemented.
 */
#include "url_launcher_channel.h"

#include <string>

#include "corvanta/channels/url_launcher.h"
#include "corvanta/engine/argument_reader.h"

namespace corvanta::plugins {

namespace ul = channels::url_launcher;

namespace {

// Plain ASCII ranges, because the standard character functions depend on the locale and are
// undefined for negative char values.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved and reserved characters of RFC 3986, and the percent sign of an
// escape (checked apart).
bool IsUriCharacter(char c) {
  // Spaces, quotes, backslashes, control characters and non-ASCII bytes are absent, so they must
  // arrive percent-encoded.
  static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
  return IsAlpha(c) || IsDigit(c) || kOthers.find(c) != std::string_view::npos;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (!IsUriCharacter(url[i])) return false;
    // An escape needs two hex digits after the sign: %41 passes, while a trailing %4 fails because
    // i + 2 reaches the end.
    if (url[i] == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))) {
      return false;
    }
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  // Without a path, query or fragment the search gives npos, and substr then takes everything.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host contains colons itself, so the port is looked for only after the bracket:
  // [::1]:8080 splits into [::1] and 8080.
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    if (!after.empty()) port = after.substr(1);
  } else if (size_t p = authority.rfind(':'); p != std::string_view::npos) {
    host = authority.substr(0, p);
    port = authority.substr(p + 1);
  }
  if (host.empty() || host == "[]") return false;
  if (!host.starts_with('[') && host.find_first_of("[]") != std::string_view::npos) return false;
  for (char c : port) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

UrlLauncherChannel::UrlLauncherChannel(engine::BinaryMessenger* messenger, UrlBackend& backend)
    : backend_(backend), channel_(messenger, std::string(ul::kChannel)) {
  channel_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (call.method != ul::kLaunch) return result->NotImplemented();
        auto url = engine::ArgumentReader(call.arguments).OptionalString(ul::kUrlKey);
        if (!url) {
          return result->Error(std::string(ul::kErrorBadArgs), "url must be a string");
        }
        if (!IsWebAddress(*url)) {
          return result->Error(std::string(ul::kErrorUnsupportedUrl),
                               "only http and https addresses are opened");
        }
        // A backend that could not open the address still gives a successful reply, carrying
        // false.
        result->Success(backend_.Open(*url));
      });
}

}  // namespace corvanta::plugins
