#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/features/wireguard/data/wireguard_repository.h"

namespace corvanta {

// The three stage values the controller stores.
namespace vpn_stage {
inline constexpr std::string_view kDisconnected = "disconnected";
inline constexpr std::string_view kConnecting = "connecting";
inline constexpr std::string_view kConnected = "connected";
}  // namespace vpn_stage

// True for the texts that mean a connection is up or on its way: the stored
// "connected" and "connecting", and the raw "preparing" and "authenticating".
bool isActiveVpnStage(std::string_view stage);

// The VPN connection as the rest of the app sees it. Immutable: every change
// is a new record made with copyWith. Records have no value equality.
struct VpnState {
  // The last configuration answer that loaded; shared because every copy
  // carries it and nothing ever changes it.
  std::shared_ptr<const WireguardConfigResponse> config;
  // One of vpn_stage's three values.
  std::string stage{vpn_stage::kDisconnected};
  // The user-facing message of the last failure, with its code.
  std::optional<std::string> error;
  // The tunnel plug-in was initialised in this run.
  bool initialized = false;
  // A connect or disconnect is running; the button shows it is busy.
  bool processing = false;
  // The last automatic reconnect attempt armed since the counter was reset.
  int64_t reconnectAttempt = 0;

  // What a copy changes; a field left empty keeps its value, except `error`,
  // which a copy never carries over: name it to keep it.
  struct Changes {
    std::optional<std::shared_ptr<const WireguardConfigResponse>> config = std::nullopt;
    std::optional<std::string> stage = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    std::optional<bool> initialized = std::nullopt;
    std::optional<bool> processing = std::nullopt;
    std::optional<int64_t> reconnectAttempt = std::nullopt;
    // Drops the configuration; wins over `config`.
    bool clearConfig = false;
  };
  VpnState copyWith(Changes changes) const;
  VpnState copyWith() const;

  // The connection can be taken down: active and nothing running.
  bool canDisconnect() const { return isActiveVpnStage(stage) && !processing; }
};

// The host's answer about the machine's VPN status; only ever logged.
struct VpnStatusSnapshot {
  bool ourVpnActive = false;
  bool anyVpnActive = false;
  std::string ourStatus = "unknown";
  std::string lastDisconnectError;
  std::string sharedStatus;
};

}  // namespace corvanta
