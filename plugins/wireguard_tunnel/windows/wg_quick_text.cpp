/*
 * Writes a configuration as wg-quick text: one interface section, then a section for each peer in
 * the given order. Optional values that are unset and lists that are empty leave no line behind.
 */
#include "wg_quick_text.h"

namespace corvanta::plugins::wireguard {
namespace {

// Joins the items, each turned into text by the callback, on one line: a and b under "DNS" give
// "DNS = a, b" and a newline.
template <typename Items, typename Text>
void AppendList(std::string& out, const char* key, const Items& items, Text text) {
  if (items.empty()) return;
  out += key;
  out += " = ";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    out += text(item);
    first = false;
  }
  out += '\n';
}

}  // namespace

std::string WgQuickText(const WgQuickConfig& config) {
  const WgInterface& i = config.interface;
  std::string out = "[Interface]\nPrivateKey = " + i.private_key.base64 + '\n';
  if (i.listen_port) out += "ListenPort = " + std::to_string(*i.listen_port) + '\n';
  AppendList(out, "Address", i.addresses, [](const IpInterfaceAddress& a) { return a.ToString(); });
  // wg-quick takes servers and search domains on the same DNS line, so both go into one list,
  // servers first.
  std::vector<std::string> dns;
  for (const IpNetwork& server : i.dns_servers) dns.push_back(server.AddressText());
  dns.insert(dns.end(), i.dns_search.begin(), i.dns_search.end());
  AppendList(out, "DNS", dns, [](const std::string& d) { return d; });
  if (i.mtu) out += "MTU = " + std::to_string(*i.mtu) + '\n';
  for (const WgPeer& peer : config.peers) {
    out += "\n[Peer]\nPublicKey = " + peer.public_key.base64 + '\n';
    if (peer.preshared_key) out += "PresharedKey = " + peer.preshared_key->base64 + '\n';
    AppendList(out, "AllowedIPs", peer.allowed_ips,
               [](const IpNetwork& n) { return n.ToString(); });
    if (!peer.endpoint.empty()) out += "Endpoint = " + peer.endpoint + '\n';
    if (peer.persistent_keepalive) {
      out += "PersistentKeepalive = " + std::to_string(*peer.persistent_keepalive) + '\n';
    }
  }
  return out;
}

}  // namespace corvanta::plugins::wireguard
