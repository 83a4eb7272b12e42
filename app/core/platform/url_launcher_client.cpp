/*
 * Sends an address to the URL launcher plug-in over the base class's channel and reports whether
 * it was taken.
 */
#include "app/core/platform/url_launcher_client.h"

#include "corvanta/channels/url_launcher.h"

namespace corvanta {

namespace ul = channels::url_launcher;

UrlLauncherClient::UrlLauncherClient(engine::BinaryMessenger* messenger)
    : ChannelClient(messenger, ul::kChannel) {}
UrlLauncherClient::~UrlLauncherClient() = default;

// The address is not checked here; the plug-in's refusal arrives as an exception, not as false.
async::Future<bool> UrlLauncherClient::launch(std::string url) {
  Channel channel = this->channel();
  // Built before the co_await: GCC 12 mishandles temporaries there.
  engine::EncodableValue args =
      engine::EncodableMap{{engine::EncodableValue(std::string(ul::kUrlKey)), std::move(url)}};
  engine::EncodableValue v = co_await call(channel, ul::kLaunch, std::move(args));
  // Only a boolean true counts as taken; a reply of another type gives false.
  co_return v.Is<bool>() && v.Get<bool>();
}

}  // namespace corvanta
