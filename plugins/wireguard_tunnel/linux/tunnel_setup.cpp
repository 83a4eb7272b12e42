#include "tunnel_setup.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace corvanta::plugins::wireguard {
namespace {

namespace contract = channels::wireguard_tunnel;

constexpr int kDefaultMtu = 1420;
constexpr const char* kResolvedSocket = "/run/systemd/resolve/io.systemd.Resolve";

bool SaysNotPermitted(const std::string& output) {
  return output.find("Operation not permitted") != std::string::npos ||
         output.find("Permission denied") != std::string::npos;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 200) line.resize(200);
  return line;
}

const char* Family(bool v6) { return v6 ? "-6" : "-4"; }

BackendError Missing(const std::string& what, const std::string& tool) {
  return {std::string(contract::kErrorNativeMissing), what, tool};
}

}  // namespace

std::string TunnelSetup::Socket(const std::string& name) const {
  return options_.uapi_folder + "/" + name + ".sock";
}

ToolResult TunnelSetup::Ip(std::vector<std::string> args) {
  args.insert(args.begin(), ip_);
  return system_.Run(args);
}

// Tool output never reaches the channel: it may echo what it was given.
// `ip` says nothing secret, so its first line goes to the log; `wg setconf`
// read the keys, so its output is not even logged.
BackendError TunnelSetup::StepFailed(const std::string& step, const ToolResult& result,
                                     bool show_output) {
  if (show_output) {
    system_.Log(step + " failed (exit " + std::to_string(result.exit_code) +
                "): " + FirstLine(result.output));
  } else {
    system_.Log(step + " failed (exit " + std::to_string(result.exit_code) + ")");
  }
  if (SaysNotPermitted(result.output)) {
    return {std::string(contract::kErrorPermission),
            "the system refused " + step + ": the program needs CAP_NET_ADMIN", step};
  }
  return {std::string(contract::kErrorStartFailed),
          "setting up the tunnel failed at " + step + " (exit " + std::to_string(result.exit_code) +
              ")",
          step};
}

std::optional<BackendError> TunnelSetup::Prerequisites() {
  if (!system_.HasNetAdmin()) {
    return BackendError{std::string(contract::kErrorPermission),
                        "the program lacks CAP_NET_ADMIN: run it as root or give it the file "
                        "capability cap_net_admin+ep",
                        "CAP_NET_ADMIN"};
  }
  auto ip = system_.FindTool("ip");
  auto wg = system_.FindTool("wg");
  if (!ip) return Missing("the system tool ip was not found in the system folders", "ip");
  if (!wg) return Missing("the WireGuard tool wg was not found in the system folders", "wg");
  ip_ = *ip;
  wg_ = *wg;
  return std::nullopt;
}

std::optional<BackendError> TunnelSetup::BringUp(const std::string& name,
                                                 const WgQuickConfig& config,
                                                 ActiveTunnel& tunnel) {
  if (auto error = Prerequisites()) return error;
  tunnel.interface_name = name;
  tunnel.started_unix = system_.UnixNow();
  for (const WgPeer& peer : config.peers) tunnel.keepalive |= peer.persistent_keepalive.has_value();
  ClearLeftovers(name);
  if (auto error = CreateLink(name, tunnel)) return error;

  // From here on the kernel's link and wireguard-go's are handled alike.
  WgQuickConfig wg_config = config;
  const bool default_route = config.HasDefaultRoute(false) || config.HasDefaultRoute(true);
  tunnel.table = config.interface.fwmark.value_or(options_.table);
  if (default_route) wg_config.interface.fwmark = tunnel.table;
  // The keys go in on standard input, never on a command line.
  ToolResult set = system_.Run({wg_, "setconf", name, "/dev/stdin"}, wg_config.ToSetconfText());
  if (set.exit_code != 0) return StepFailed("wg setconf", set, false);

  for (const IpInterfaceAddress& address : config.interface.addresses) {
    ToolResult r =
        Ip({Family(address.address.v6), "address", "add", address.ToString(), "dev", name});
    if (r.exit_code != 0) return StepFailed("ip address add", r, true);
  }
  const int mtu = config.interface.mtu.value_or(kDefaultMtu);
  ToolResult up = Ip({"link", "set", "dev", name, "mtu", std::to_string(mtu), "up"});
  if (up.exit_code != 0) return StepFailed("ip link set up", up, true);
  if (auto error = Dns(config, tunnel)) return error;
  return Routes(config, tunnel);
}

std::optional<BackendError> TunnelSetup::CreateLink(const std::string& name, ActiveTunnel& tunnel) {
  ToolResult kernel = Ip({"link", "add", "dev", name, "type", "wireguard"});
  if (kernel.exit_code == 0) {
    system_.Log("using the kernel's WireGuard for " + name);
    return std::nullopt;
  }
  if (SaysNotPermitted(kernel.output)) return StepFailed("ip link add", kernel, true);
  // No WireGuard in this kernel: wireguard-go on a TUN device instead.
  auto daemon = system_.FindTool("wireguard-go");
  if (!daemon) {
    return Missing("neither the kernel's WireGuard nor wireguard-go was found", "wireguard-go");
  }
  if (!system_.Exists("/dev/net/tun")) {
    return Missing("wireguard-go needs /dev/net/tun, which was not found", "/dev/net/tun");
  }
  auto pid = system_.Spawn({*daemon, "-f", name});
  if (!pid)
    return BackendError{std::string(contract::kErrorStartFailed),
                        "wireguard-go could not be started", "wireguard-go"};
  tunnel.daemon = *pid;
  const auto deadline = std::chrono::steady_clock::now() + options_.daemon_start_timeout;
  for (;;) {
    if (system_.Exists(Socket(name)) && Ip({"link", "show", "dev", name}).exit_code == 0) {
      system_.Log("using wireguard-go for " + name + " (pid " + std::to_string(*pid) + ")");
      return std::nullopt;
    }
    if (!system_.ChildAlive(*pid)) {
      tunnel.daemon.reset();
      return BackendError{std::string(contract::kErrorStartFailed),
                          "wireguard-go ended before its interface was ready", "wireguard-go"};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return BackendError{std::string(contract::kErrorStartFailed),
                          "wireguard-go did not create its interface in time", "wireguard-go"};
    }
    // wireguard-go takes a good part of a second to come up; looking often
    // is cheap next to that (a stat, and `ip` only once the socket exists).
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<BackendError> TunnelSetup::Routes(const WgQuickConfig& config, ActiveTunnel& tunnel) {
  std::vector<IpNetwork> networks;
  for (const WgPeer& peer : config.peers) {
    for (const IpNetwork& n : peer.allowed_ips) {
      if (std::find(networks.begin(), networks.end(), n) == networks.end()) networks.push_back(n);
    }
  }
  // Narrow networks first, as a routing table reads them.
  std::stable_sort(networks.begin(), networks.end(),
                   [](const IpNetwork& a, const IpNetwork& b) { return a.prefix > b.prefix; });
  const std::string& name = tunnel.interface_name;
  for (const IpNetwork& network : networks) {
    if (network.IsDefaultRoute()) {
      if (auto error = DefaultRoute(network.v6, tunnel)) return error;
      continue;
    }
    ToolResult r = Ip({Family(network.v6), "route", "add", network.ToString(), "dev", name});
    if (r.exit_code == 0) continue;
    // Already there through this interface (an address's own subnet) is
    // fine; the same network on another interface is not ours to replace.
    ToolResult show = Ip({Family(network.v6), "route", "show", network.ToString(), "dev", name});
    if (show.exit_code != 0 || show.output.empty()) return StepFailed("ip route add", r, true);
  }
  return std::nullopt;
}

// The default route lives in the tunnel's own table, chosen by a rule for
// every packet that does not carry the tunnel's mark (WireGuard marks its own
// packets, which so keep the main table's route to the server). The main
// table's default route stays untouched; a second rule lets its more
// specific routes (the local network) still win.
std::optional<BackendError> TunnelSetup::DefaultRoute(bool v6, ActiveTunnel& tunnel) {
  const std::string table = std::to_string(tunnel.table);
  (v6 ? tunnel.rules_v6 : tunnel.rules_v4) = true;
  ToolResult r = Ip({Family(v6), "route", "add", v6 ? "::/0" : "0.0.0.0/0", "dev",
                     tunnel.interface_name, "table", table});
  if (r.exit_code != 0) return StepFailed("ip route add table", r, true);
  r = Ip({Family(v6), "rule", "add", "not", "fwmark", table, "table", table});
  if (r.exit_code != 0) return StepFailed("ip rule add", r, true);
  r = Ip({Family(v6), "rule", "add", "table", "main", "suppress_prefixlength", "0"});
  if (r.exit_code != 0) return StepFailed("ip rule add", r, true);
  // Replies to marked packets must pass the reverse-path check.
  if (!v6) system_.WriteFile("/proc/sys/net/ipv4/conf/all/src_valid_mark", "1");
  return std::nullopt;
}

std::optional<BackendError> TunnelSetup::Dns(const WgQuickConfig& config, ActiveTunnel& tunnel) {
  const WgInterface& iface = config.interface;
  if (iface.dns_servers.empty() && iface.dns_search.empty()) return std::nullopt;
  const std::string& name = tunnel.interface_name;
  const bool default_route = config.HasDefaultRoute(false) || config.HasDefaultRoute(true);
  auto resolvectl = system_.FindTool("resolvectl");
  if (resolvectl && system_.Exists(kResolvedSocket)) {
    tunnel.dns = ActiveTunnel::Dns::kResolvectl;
    std::vector<std::string> dns = {*resolvectl, "dns", name};
    for (const IpNetwork& server : iface.dns_servers) dns.push_back(server.AddressText());
    ToolResult r = system_.Run(dns);
    if (r.exit_code != 0) return StepFailed("resolvectl dns", r, true);
    std::vector<std::string> domain = {*resolvectl, "domain", name};
    for (const std::string& search : iface.dns_search) domain.push_back(search);
    // A full tunnel answers every name; a split one only its own domains.
    if (default_route) domain.push_back("~.");
    if (domain.size() > 3) {
      r = system_.Run(domain);
      if (r.exit_code != 0) return StepFailed("resolvectl domain", r, true);
    }
    return std::nullopt;
  }
  if (auto resolvconf = system_.FindTool("resolvconf")) {
    tunnel.dns = ActiveTunnel::Dns::kResolvconf;
    std::string text;
    for (const IpNetwork& server : iface.dns_servers)
      text += "nameserver " + server.AddressText() + "\n";
    if (!iface.dns_search.empty()) {
      text += "search";
      for (const std::string& search : iface.dns_search) text += " " + search;
      text += "\n";
    }
    ToolResult r = system_.Run({*resolvconf, "-a", "tun." + name, "-m", "0", "-x"}, text);
    if (r.exit_code != 0) return StepFailed("resolvconf -a", r, true);
    return std::nullopt;
  }
  system_.Log(
      "warning: the tunnel's DNS servers were not set: neither systemd-resolved nor "
      "resolvconf is present, and /etc/resolv.conf is left as it is");
  return std::nullopt;
}

void TunnelSetup::TearDown(const ActiveTunnel& tunnel) {
  if (ip_.empty()) return;  // nothing was set up
  const std::string& name = tunnel.interface_name;
  if (tunnel.dns == ActiveTunnel::Dns::kResolvectl) {
    if (auto resolvectl = system_.FindTool("resolvectl"))
      system_.Run({*resolvectl, "revert", name});
  } else if (tunnel.dns == ActiveTunnel::Dns::kResolvconf) {
    if (auto resolvconf = system_.FindTool("resolvconf")) {
      system_.Run({*resolvconf, "-d", "tun." + name, "-f"});
    }
  }
  if (tunnel.rules_v4) DeleteRules(false, tunnel.table, false);
  if (tunnel.rules_v6) DeleteRules(true, tunnel.table, false);
  // Deleting the link takes its addresses and routes along, and ends
  // wireguard-go, which removes its socket.
  if (Ip({"link", "show", "dev", name}).exit_code == 0) Ip({"link", "del", "dev", name});
  if (tunnel.daemon) {
    system_.EndChild(*tunnel.daemon, std::chrono::seconds(2));
    system_.RemoveStaleSocket(Socket(name));
  }
}

void TunnelSetup::DeleteRules(bool v6, uint32_t table, bool only_if_present) {
  const std::string t = std::to_string(table);
  if (only_if_present) {
    ToolResult show = Ip({Family(v6), "rule", "show", "table", t});
    if (show.exit_code != 0 || show.output.empty()) return;
    system_.Log(std::string("removing the IPv") + (v6 ? "6" : "4") + " policy rules of table " + t +
                " left by an earlier run");
  }
  // Each "not fwmark" rule came with one "suppress_prefixlength" rule. A
  // run of ours adds one pair; crashed runs may have left several.
  for (int i = 0; i < (only_if_present ? 8 : 1); ++i) {
    if (Ip({Family(v6), "rule", "del", "not", "fwmark", t, "table", t}).exit_code != 0) break;
    Ip({Family(v6), "rule", "del", "table", "main", "suppress_prefixlength", "0"});
  }
}

std::optional<uint32_t> TunnelSetup::InterfaceMark(const std::string& name) {
  ToolResult r = system_.Run({wg_, "show", name, "fwmark"});
  if (r.exit_code != 0) return std::nullopt;
  const unsigned long mark = std::strtoul(r.output.c_str(), nullptr, 0);
  if (mark == 0 || mark > 0xffffffffu) return std::nullopt;
  return static_cast<uint32_t>(mark);
}

void TunnelSetup::ClearLeftovers(const std::string& name) {
  std::optional<uint32_t> mark;
  if (Ip({"link", "show", "dev", name}).exit_code == 0) {
    mark = InterfaceMark(name);
    system_.Log("removing the interface " + name + " left by an earlier run");
    Ip({"link", "del", "dev", name});
    // Its wireguard-go (not our child) ends now and removes its socket; a new
    // one must not start before, or the old one's exit would remove the new
    // socket.
    for (int i = 0; i < 100 && system_.Exists(Socket(name)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  system_.RemoveStaleSocket(Socket(name));
  std::vector<uint32_t> tables = {options_.table};
  if (mark && *mark != options_.table) tables.push_back(*mark);
  for (uint32_t table : tables) {
    DeleteRules(false, table, true);
    DeleteRules(true, table, true);
  }
  if (auto resolvconf = system_.FindTool("resolvconf")) {
    system_.Run({*resolvconf, "-d", "tun." + name, "-f"});
  }
}

TunnelSetup::Look TunnelSetup::Sample(const ActiveTunnel& tunnel) {
  Look look;
  if (tunnel.daemon && !system_.ChildAlive(*tunnel.daemon)) {
    look.why_not = "the wireguard-go process ended";
    return look;
  }
  const std::string& name = tunnel.interface_name;
  ToolResult handshakes = system_.Run({wg_, "show", name, "latest-handshakes"});
  if (handshakes.exit_code != 0) {
    look.why_not = "the interface " + name + " is gone";
    return look;
  }
  ToolResult transfer = system_.Run({wg_, "show", name, "transfer"});
  look.sample.unix_now = system_.UnixNow();
  std::istringstream lines(handshakes.output);
  std::string key;
  int64_t when = 0;
  while (lines >> key >> when)
    look.sample.last_handshake = std::max(look.sample.last_handshake, when);
  std::istringstream counts(transfer.output);
  uint64_t rx = 0, tx = 0;
  while (counts >> key >> rx >> tx) look.sample.tx_bytes += tx;
  look.alive = true;
  return look;
}

}  // namespace corvanta::plugins::wireguard
