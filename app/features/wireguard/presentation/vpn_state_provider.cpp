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
}

ProviderContainer::VpnNotifierFactory vpnNotifierFactory(engine::BinaryMessenger* messenger,
                                                         uint16_t dnsPort) {
  auto menuBar = std::make_shared<MenuBarClient>(messenger);
  ProviderContainer::VpnNotifierFactory factory;
  factory.make = [messenger, menuBar, dnsPort](std::shared_ptr<HttpClient> client) {
    const std::string host =
        QUrl(QString::fromStdString(client->options().baseUrl)).host().toStdString();
    VpnNotifier::Dependencies deps;
    deps.tunnel = std::make_shared<TunnelClient>(messenger);
    deps.device = std::make_shared<DeviceClient>(messenger);
    deps.menuBar = menuBar;
    deps.fetchConfig = [client] { return fetchWireguardConfig(client); };
    deps.sendDnsQuery = [host, dnsPort](std::string server) {
      return exchangeDnsQuery(std::move(server), dnsPort, buildDnsQuery(host, dnsQueryIdentifier()),
                              kDnsProbeWait);
    };
    return VpnNotifier::create(std::move(deps));
  };
  factory.dispose = [](VpnNotifier& notifier) { notifier.dispose(); };
  return factory;
}

}  // namespace corvanta
