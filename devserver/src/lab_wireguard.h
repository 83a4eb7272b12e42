#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvanta::devserver {

// The lab network the configs describe. The defaults match scripts/lab; a
// server started without --lab names loopback instead (LoopbackConfigs).
struct LabSettings {
  std::string pool = "10.7.0.0/24";         // tunnel subnet; clients get host addresses from it
  std::string server_address = "10.7.0.1";  // the WireGuard server inside the tunnel
  std::string dns = "10.7.0.1";             // the configs' DNS server
  std::string endpoint = "10.7.254.1:51820";
  // The stand-in's own address in the lab's server namespace.
  std::string service_address = "10.7.254.1";
  // The lab's DNS name for this server; its certificate always carries it.
  std::string service_name = "api.corvanta.test";
  // Only the lab's own subnets: a lab config must never carry a default route.
  std::vector<std::string> allowed_ips = {"10.7.0.0/24"};
  std::filesystem::path wg_socket = "/run/wireguard/cvlab-srv.sock";
  // Held by the one server that drives the lab; the folder exists while the lab is up.
  std::filesystem::path lock_file = "/run/corvanta-lab/devserver.lock";
};

// The settings of a server outside the lab: DNS and endpoint on loopback, so
// a tunnel that a test brings up with such a config never sends a packet past
// loopback. The pool, and so the tunnel addresses, stay the lab's.
LabSettings LoopbackConfigs(LabSettings lab);

// The next free host address of `pool` (an IPv4 CIDR), skipping the network
// address, the server's address and the broadcast address. Nothing when the
// pool is exhausted or malformed.
std::optional<std::string> AllocateAddress(const std::string& pool, const std::string& server,
                                           const std::set<std::string>& used);

struct ClientConfig {
  std::string private_key;
  std::string address;
  std::string server_public_key;
};

// wg-quick text for one client.
std::string RenderClientConfig(const ClientConfig& client, const LabSettings& lab);

// Talks to a userspace WireGuard server through its control socket (the
// cross-platform configuration protocol), so keys never appear on a command
// line. Each call is one transaction; throws std::runtime_error on failure.
class LabWireguard {
 public:
  explicit LabWireguard(std::filesystem::path socket) : socket_(std::move(socket)) {}

  void ConfigureServer(const std::string& private_key, int listen_port) const;
  void SetPeer(const std::string& public_key, const std::string& address) const;
  void RemovePeer(const std::string& public_key) const;

  const std::filesystem::path& socket() const { return socket_; }

 private:
  void Set(const std::string& lines) const;

  std::filesystem::path socket_;
};

}  // namespace corvanta::devserver
