/*
 * Wires a VPN controller to its channels, HTTP client and DNS probe. The two public overloads
 * differ only in how the probe is made; makeFactory does the rest, and each call of `make` builds
 * one controller around the HTTP client it is given.
 */
#include "app/features/wireguard/presentation/vpn_state_provider.h"

#include <QUrl>
#include <chrono>
#include <memory>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/platform/device_client.h"
#include "app/core/platform/menu_bar_client.h"
#include "app/core/platform/tunnel_client.h"
#include "app/features/wireguard/data/dns_probe.h"
#include "app/features/wireguard/data/wireguard_repository.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"

namespace corvanta {

namespace {

constexpr async::Duration kDnsProbeWait = std::chrono::seconds(2);

// Every controller over the same channels; `probeFor` gives each its DNS
// probe from its HTTP client.
ProviderContainer::VpnNotifierFactory makeFactory(
    engine::BinaryMessenger* messenger,
    std::function<DnsQuerySender(const std::shared_ptr<HttpClient>&)> probeFor) {
  auto menuBar = std::make_shared<MenuBarClient>(messenger);
  ProviderContainer::VpnNotifierFactory factory;
  factory.make = [messenger, menuBar, probeFor](std::shared_ptr<HttpClient> client) {
    VpnNotifier::Dependencies deps;
    deps.tunnel = std::make_shared<TunnelClient>(messenger);
    deps.device = std::make_shared<DeviceClient>(messenger);
    deps.menuBar = menuBar;
    deps.sendDnsQuery = probeFor(client);
    // The captured pointer keeps the HTTP client alive for as long as the controller holds its
    // dependencies.
    deps.fetchConfig = [client] { return fetchWireguardConfig(client); };
    return VpnNotifier::create(std::move(deps));
  };
  // Dropping the pointer would not stop an operation that still holds the controller, so the end
  // is an explicit call.
  factory.dispose = [](VpnNotifier& notifier) { notifier.dispose(); };
  return factory;
}

}  // namespace

ProviderContainer::VpnNotifierFactory vpnNotifierFactory(engine::BinaryMessenger* messenger,
                                                         uint16_t dnsPort) {
  return makeFactory(messenger, [dnsPort](const std::shared_ptr<HttpClient>& client) {
    // Read once per controller. Only the host is kept as the name to ask for; scheme, port and
    // path are dropped.
    const std::string host =
        QUrl(QString::fromStdString(client->options().baseUrl)).host().toStdString();
    return DnsQuerySender([host, dnsPort](std::string server) {
      // Each probe builds a new query with its own identifier: `host` is the name asked about,
      // `server` the one asked.
      return exchangeDnsQuery(std::move(server), dnsPort, buildDnsQuery(host, dnsQueryIdentifier()),
                              kDnsProbeWait);
    });
  });
}

ProviderContainer::VpnNotifierFactory vpnNotifierFactory(engine::BinaryMessenger* messenger,
                                                         DnsQuerySender sendDnsQuery) {
  return makeFactory(messenger,
                     [sendDnsQuery](const std::shared_ptr<HttpClient>&) { return sendDnsQuery; });
}

}  // namespace corvanta
