#pragma once

#include <string_view>

#include "corvanta/engine/method_channel.h"
#include "url_backend.h"

namespace corvanta::plugins {

// An absolute http or https address with a host, written only with the
// characters a URI may carry: the scheme (any case), "//", an authority with
// a non-empty host and a numeric port if any, then path, query and fragment,
// every percent sign followed by two hex digits. Anything else (another
// scheme, a relative address, white space, quotes, backslashes, control
// characters) is refused, so no other handler can be started through it.
bool IsWebAddress(std::string_view url);

// Answers the URL launcher channel (corvanta/channels/url_launcher.h) with a
// backend. The backend must outlive the handler.
class UrlLauncherChannel {
 public:
  UrlLauncherChannel(engine::BinaryMessenger* messenger, UrlBackend& backend);

 private:
  UrlBackend& backend_;
  engine::MethodChannel channel_;
};

}  // namespace corvanta::plugins
