#include "app/core/platform/url_launcher_client.h"

#include "app/core/async/method_call.h"
#include "corvanta/channels/url_launcher.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {

namespace ul = channels::url_launcher;

UrlLauncherClient::UrlLauncherClient(engine::BinaryMessenger* messenger)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, std::string(ul::kChannel))) {}
UrlLauncherClient::~UrlLauncherClient() = default;

async::Future<bool> UrlLauncherClient::launch(std::string url) {
  auto channel = channel_;
  // Built before the co_await: GCC 12 mishandles temporaries there.
  engine::EncodableValue args =
      engine::EncodableMap{{engine::EncodableValue(std::string(ul::kUrlKey)), std::move(url)}};
  std::string method(ul::kLaunch);
  engine::EncodableValue v = co_await async::invokeMethod(*channel, method, std::move(args));
  co_return v.Is<bool>() && v.Get<bool>();
}

}  // namespace corvanta
