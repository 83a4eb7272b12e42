#pragma once

#include <memory>
#include <string>

#include "app/core/async/future.h"

namespace corvanta::engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace corvanta::engine

namespace corvanta {

// Opens web addresses with the system's default handler through the URL
// launcher plug-in. Only http and https addresses are opened; the plug-in
// refuses anything else (async::PlatformError "unsupported_url").
class UrlLauncherClient {
 public:
  explicit UrlLauncherClient(engine::BinaryMessenger* messenger);
  ~UrlLauncherClient();
  // True when the system took the address.
  async::Future<bool> launch(std::string url);

 private:
  std::shared_ptr<engine::MethodChannel> channel_;
};

}  // namespace corvanta
