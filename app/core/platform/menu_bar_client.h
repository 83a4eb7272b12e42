#pragma once

#include <functional>
#include <string>

#include "app/core/async/future.h"
#include "app/core/platform/channel_client.h"

namespace corvanta {

// The tray's channel, both ways. The handler stays installed for the
// client's life, so whoever installs one must make it safe to outlive them.
class MenuBarClient : public ChannelClient {
 public:
  // Told the method name of every call from the host; each call has already
  // been answered with an empty success.
  using CommandHandler = std::function<void(const std::string& method)>;

  explicit MenuBarClient(engine::BinaryMessenger* messenger);
  ~MenuBarClient();

  // Replaces any earlier handler.
  void setCommandHandler(CommandHandler handler);
  async::Future<void> setVpnState(bool on);
};

}  // namespace corvanta
