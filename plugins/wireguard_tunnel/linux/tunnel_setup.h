#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_monitor.h"
#include "linux_system.h"

namespace corvanta::plugins::wireguard {

struct LinuxTunnelOptions {
  // No handshake for this long while sending is a dead tunnel. WireGuard
  // renews a session every 2 minutes while it sends and gives up on one at
  // 3; tests lower it.
  std::chrono::seconds dead_after{180};
  // How often a running tunnel is looked at once it has handshaken; while
  // it connects, the looks start at first_poll and grow by half each time
  // up to this, so "connected" follows a quick handshake closely.
  std::chrono::milliseconds poll_interval{1000};
  std::chrono::milliseconds first_poll{10};
  // How long wireguard-go gets to create its interface and control socket.
  std::chrono::milliseconds daemon_start_timeout{5000};
  // Routing table and firewall mark of a tunnel that carries a default
  // route (unless the configuration names its own FwMark).
  uint32_t table = 51820;
  // Where wireguard-go puts its control socket.
  std::string uapi_folder = "/var/run/wireguard";
};

// A tunnel that is (partly) set up: what has to be undone.
struct ActiveTunnel {
  enum class Dns { kNone, kResolvectl, kResolvconf };
  std::string interface_name;
  std::optional<pid_t> daemon;  // wireguard-go; none with the kernel's WireGuard
  uint32_t table = 0;
  bool rules_v4 = false;
  bool rules_v6 = false;
  Dns dns = Dns::kNone;
  bool keepalive = false;
  int64_t started_unix = 0;
};

// The steps that bring a tunnel up and take it down, with `ip`, `wg`,
// wireguard-go and the resolver tools. Everything after the link exists is
// the same for the kernel's WireGuard and wireguard-go.
class TunnelSetup {
 public:
  TunnelSetup(LinuxSystem& system, const LinuxTunnelOptions& options)
      : system_(system), options_(options) {}

  // Fills `tunnel` as it goes, so a failure can be undone with TearDown.
  std::optional<BackendError> BringUp(const std::string& interface_name,
                                      const WgQuickConfig& config, ActiveTunnel& tunnel);
  // Best effort, every step whatever the one before did.
  void TearDown(const ActiveTunnel& tunnel);
  // What a crashed run may have left under this name: the interface (and so
  // its wireguard-go), the policy rules of its table, its resolver entry.
  void ClearLeftovers(const std::string& interface_name);

  struct Look {
    bool alive = false;
    std::string why_not;  // when not alive
    TunnelSample sample;
  };
  Look Sample(const ActiveTunnel& tunnel);

 private:
  std::optional<BackendError> Prerequisites();
  std::optional<BackendError> CreateLink(const std::string& name, ActiveTunnel& tunnel);
  std::optional<BackendError> Routes(const WgQuickConfig& config, ActiveTunnel& tunnel);
  std::optional<BackendError> DefaultRoute(bool v6, ActiveTunnel& tunnel);
  std::optional<BackendError> Dns(const WgQuickConfig& config, ActiveTunnel& tunnel);
  void DeleteRules(bool v6, uint32_t table, bool only_if_present);
  std::optional<uint32_t> InterfaceMark(const std::string& name);
  ToolResult Ip(std::vector<std::string> args);
  BackendError StepFailed(const std::string& step, const ToolResult& result, bool show_output);
  std::string Socket(const std::string& name) const;

  LinuxSystem& system_;
  const LinuxTunnelOptions& options_;
  std::string ip_, wg_;
};

}  // namespace corvanta::plugins::wireguard
