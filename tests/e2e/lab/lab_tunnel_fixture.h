#pragma once

// What every end-to-end test of a tunnel in the lab needs, whoever brings
// the tunnel up (the plug-in driven directly, or the whole program started
// with `ip netns exec` in the client namespace): the lab's description, the
// stand-in in lab mode, a device's configuration, the server's WireGuard
// taken away and given back, the client's wireguard-go processes, and a
// list of whatever a tunnel left behind.
//
//   class MyTest : public corvanta::lab::LabTunnelTest { ... };
//   SetUp() skips (with the reason) without root, /dev/net/tun or the lab.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devserver_process.h"
#include "lab_support.h"

namespace corvanta::lab {

struct DeviceConfig {
  std::string token;
  std::string server_address;  // the first candidate's endpoint host
  std::string config;          // the top-level wg-quick text
};

class LabTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Bootstraps a new device from the client namespace and fetches its
  // configuration, as the app does.
  DeviceConfig FetchConfig(const std::string& device_id = "lab-tunnel-device");

  // Everything of a tunnel named `iface` still present in the client
  // namespace: the link, policy rules of `table`, wireguard-go processes,
  // the control socket. Empty when clean.
  std::vector<std::string> Leftovers(const std::string& iface, uint32_t table = 51820);

  // PIDs of the wireguard-go processes running in the client namespace.
  std::vector<pid_t> ClientDaemons();

  // The lab server's WireGuard stops answering (its link goes down, which
  // closes its socket) or comes back. TearDown brings it back in any case.
  void ServerWireguard(bool up);

  // The latest handshake of `iface` in the client namespace (0: none).
  long long LatestHandshake(const std::string& iface);

  // A name nobody else uses for this run.
  static std::string InterfaceName(const std::string& tag);

  std::map<std::string, std::string> env_;
  std::string cli_, srv_;
  std::unique_ptr<devserver::DevserverProcess> server_;
  bool server_down_ = false;
};

}  // namespace corvanta::lab
