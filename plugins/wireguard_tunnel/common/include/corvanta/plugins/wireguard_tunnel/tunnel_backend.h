#pragma once

#include <functional>
#include <optional>
#include <string>

#include "corvanta/channels/wireguard_tunnel.h"
#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

namespace corvanta::plugins::wireguard {

using channels::wireguard_tunnel::Stage;

// What the app gave at initialise.
struct TunnelSettings {
  std::string interface_name;  // checked by the channel: 1..15 of [A-Za-z0-9_.-]
  std::string vpn_name;
  std::string app_group;
};

// A failure as it crosses the channel: `code` is one of the contract's error
// codes (kErrorPermission, kErrorNativeMissing, kErrorStartFailed, ...).
// `message` and `details` are for people and logs: they never hold a key, and
// avoid the words the app reads as a permission problem unless it is one.
struct BackendError {
  std::string code;
  std::string message;
  std::string details;  // the step that failed, e.g. "ip link add"
};

// The platform side of the tunnel: one tunnel at a time, named at initialise.
//
// Threading: the channel calls every method on the UI thread. Initialize,
// CurrentStage and SetStageObserver return at once; Start and Stop must not
// block either: they queue the work (on a worker thread, a service, an
// asynchronous process) and report through `done`. `done` and the stage
// observer may be called on any thread, at any time after the call that
// caused them (never from inside it); the channel posts both to the UI
// thread. A backend calls `done` exactly once per Start and Stop, in the
// order the calls were made, and reports each stage change through the
// observer before the `done` of the call that caused it. Destroying the
// backend stops its work; no callback runs after the destructor returns.
class TunnelBackend {
 public:
  using Done = std::function<void(std::optional<BackendError> error)>;
  using StageObserver = std::function<void(Stage stage)>;

  virtual ~TunnelBackend() = default;

  // Called for every initialise; a repeated one with the same settings must
  // succeed. Cheap and synchronous: a missing native side is reported by
  // Start, so the app can show its missing-module message there.
  virtual std::optional<BackendError> Initialize(const TunnelSettings& settings) = 0;

  // Brings the tunnel up with a checked configuration, replacing a running
  // one and clearing what a crashed run left under the same name. `done`
  // reports once the tunnel is started, not when it has handshaken: the
  // stage then moves from connecting to connected through the observer.
  virtual void Start(WgQuickConfig config, std::string server_address, Done done) = 0;

  // Takes the tunnel down and removes everything Start set up; stopping when
  // nothing runs succeeds.
  virtual void Stop(Done done) = 0;

  // The stage now. Safe to call at any time.
  virtual Stage CurrentStage() = 0;

  // Set once, before the first Start. A running tunnel that dies (its
  // process gone, its interface gone, no handshake for too long while
  // traffic was sent) is reported as disconnected, after its leftovers were
  // cleared.
  virtual void SetStageObserver(StageObserver observer) = 0;
};

}  // namespace corvanta::plugins::wireguard
