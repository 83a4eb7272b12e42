#pragma once

#include <memory>
#include <string_view>

#include "corvanta/plugins/wireguard_tunnel/tunnel_backend.h"

namespace corvanta::engine {
class BinaryMessenger;
class PluginRegistrar;
class TaskRunner;
}  // namespace corvanta::engine

namespace corvanta::plugins::wireguard {

// The plug-in's two channels over one backend: the method channel
// (initialize, start, stop, stage) and the stage event channel. Everything
// the backend reports from its own threads is posted through the task runner,
// so replies and events reach the app in the order the backend made them and
// the UI thread never waits for tunnel work.
//
// Before a successful initialise, "start" fails with not_initialized, "stop"
// succeeds (nothing runs) and "stage" answers "disconnected".
class TunnelChannel {
 public:
  TunnelChannel(engine::BinaryMessenger* messenger, engine::TaskRunner* runner,
                std::unique_ptr<TunnelBackend> backend);
  ~TunnelChannel();
  TunnelChannel(const TunnelChannel&) = delete;
  TunnelChannel& operator=(const TunnelChannel&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Interface names the plug-in accepts: what Linux allows in a link name and
// Windows in a service name, 1 to 15 of A-Z a-z 0-9 _ . -, not "." or "..".
bool IsValidInterfaceName(std::string_view name);

// Registers the channels with the given backend (the platform registration
// functions and the tests use this).
void RegisterWireguardTunnelPluginWithBackend(engine::PluginRegistrar* registrar,
                                              std::unique_ptr<TunnelBackend> backend);

}  // namespace corvanta::plugins::wireguard
