/*
 * Passes an address to the URL launcher plug-in and reduces its reply to yes or no.
 */
#include "app/core/platform/url_launcher.h"

#include "app/core/async/method_call.h"
#include "app/core/platform/platform_channels.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta {

UrlLauncherClient::UrlLauncherClient(engine::BinaryMessenger* messenger)
    : channel_(std::make_shared<engine::MethodChannel>(messenger, kUrlLauncherChannel)) {}
UrlLauncherClient::~UrlLauncherClient() = default;

async::Future<bool> UrlLauncherClient::launch(std::string url) {
  // Copied into the frame so that the channel stays alive while the reply is pending, even if the
  // client is destroyed.
  auto channel = channel_;
  // Built before the co_await: GCC 12 mishandles literals in temporaries there.
  engine::EncodableValue args = engine::EncodableMap{{"url", std::move(url)}};
  engine::EncodableValue v = co_await async::invokeMethod(*channel, "launch", std::move(args));
  // The type test comes first, so a null or other non-boolean reply reads as false.
  co_return v.Is<bool>() && v.Get<bool>();
}

}  // namespace corvanta
