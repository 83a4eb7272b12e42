#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/async/future.h"
#include "app/core/providers.h"

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta {

// How vpnStateProvider makes its controller: the tunnel and device channels
// through the messenger, the configuration through the shared HTTP client,
// the DNS probe to the service host's name on `dnsPort`. The tray channel's
// client is made once here and shared by every controller, so a newer
// controller's handler replaces the older one's on the same channel.
ProviderContainer::VpnNotifierFactory vpnNotifierFactory(engine::BinaryMessenger* messenger,
                                                         uint16_t dnsPort = 53);

// The same, with every controller's DNS probe sent to `sendDnsQuery`
// instead (tests that keep the probe off the network).
using DnsQuerySender = std::function<async::Future<bool>(std::string server)>;
ProviderContainer::VpnNotifierFactory vpnNotifierFactory(engine::BinaryMessenger* messenger,
                                                         DnsQuerySender sendDnsQuery);

}  // namespace corvanta
