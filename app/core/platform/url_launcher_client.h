#pragma once

#include <memory>
#include <string>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"

namespace corvanta {

// Opens web addresses with the system's default handler through the URL
// launcher plug-in. Only http and https addresses are opened; the plug-in
// refuses anything else (async::PlatformError "unsupported_url").
class UrlLauncherClient : public ChannelClient {
 public:
  explicit UrlLauncherClient(engine::BinaryMessenger* messenger);
  ~UrlLauncherClient();
  // True when the system took the address.
  async::Future<bool> launch(std::string url);
};

}  // namespace corvanta
