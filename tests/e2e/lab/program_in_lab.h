#pragma once

// The program's VPN side as the Linux host wires it, on the calling thread's
// Qt event loop: the real tunnel plug-in (Linux backend) and the host's
// device and menu-bar handlers (over a fake disconnector: nothing here runs
// nmcli or systemctl) on the platform end of a messenger pipe, and the app's
// controller, made by the app's own factory (DNS probe on port 53, query
// name from the service host), on the other end, signed in to the stand-in.
//
// The calling thread must already be in the lab's client namespace (see
// ScopedNetns): the plug-in's worker, every tool it starts, the HTTP
// connections and the DNS probe are made from it and stay there.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/async/future.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"
#include "devserver_process.h"
#include "tunnel_setup.h"
#include "vpn_test_rig.h"

namespace corvanta::lab {

// Moves the calling thread into a network namespace and back when it ends.
class ScopedNetns {
 public:
  explicit ScopedNetns(const std::string& ns);  // throws std::runtime_error
  ~ScopedNetns();
  ScopedNetns(const ScopedNetns&) = delete;
  ScopedNetns& operator=(const ScopedNetns&) = delete;

 private:
  int home_ = -1;
};

class ProgramInLab {
 public:
  using Clock = std::chrono::steady_clock;

  // One call on a method channel as the app saw it: sent, and answered
  // (answered stays unset while it is not).
  struct ChannelCall {
    std::string channel;
    std::string method;
    Clock::time_point sent, answered;
  };

  // Signs a new device in; throws std::runtime_error when that fails.
  ProgramInLab(const devserver::DevserverProcess& server,
               plugins::wireguard::LinuxTunnelOptions options = {},
               const std::string& device_id = "lab-program-device");
  // Ends the controller, then unloads the plug-in (which takes a running
  // tunnel down), as the program's exit does.
  ~ProgramInLab();

  VpnNotifier& vpn() { return *vpn_; }
  const VpnState& state() const { return vpn_->state(); }
  testing::FakeHost& host();
  const testing::LogFolder& log() const;
  std::vector<std::string> FlowEvents() const;
  std::vector<std::string> PluginLog() const;
  std::vector<ChannelCall> ChannelCalls() const;

  // Runs the event loop until `done` holds or `limit` passes; gives done().
  static bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  static void SpinFor(std::chrono::milliseconds time);
  // Runs the event loop until the operation ends; false when it did not in time.
  static bool Await(const async::Future<void>& operation,
                    std::chrono::milliseconds limit = std::chrono::seconds(40));
  // Waits for a "vpn_flow" line with this event after the first `skip`.
  bool WaitForFlow(const std::string& event, std::chrono::milliseconds limit,
                   std::size_t skip = 0) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::shared_ptr<VpnNotifier> vpn_;
};

}  // namespace corvanta::lab
