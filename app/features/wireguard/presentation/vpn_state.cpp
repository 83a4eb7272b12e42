/*
 * Builds each new VPN record by laying the named changes over the current one, and tells active
 * stage texts from the rest.
 */
#include "app/features/wireguard/presentation/vpn_state.h"

namespace corvanta {

bool isActiveVpnStage(std::string_view stage) {
  return stage == vpn_stage::kConnected || stage == vpn_stage::kConnecting ||
         stage == "preparing" || stage == "authenticating";
}

VpnState VpnState::copyWith(Changes changes) const {
  // Starts from defaults, not from *this, so a field added to VpnState must be carried over below
  // or every copy resets it.
  VpnState next;
  if (!changes.clearConfig) next.config = changes.config ? std::move(*changes.config) : config;
  next.stage = changes.stage ? std::move(*changes.stage) : stage;
  next.error = std::move(changes.error);
  next.initialized = changes.initialized.value_or(initialized);
  next.processing = changes.processing.value_or(processing);
  next.reconnectAttempt = changes.reconnectAttempt.value_or(reconnectAttempt);
  return next;
}

VpnState VpnState::copyWith() const { return copyWith(Changes{}); }

}  // namespace corvanta
