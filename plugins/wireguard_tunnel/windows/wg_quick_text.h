#pragma once

#include <string>

#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

namespace corvanta::plugins::wireguard {

// The whole checked configuration as a wg-quick text again, for the tunnel
// service: interface (key, port, addresses, DNS, MTU) and peers. FwMark is
// left out (a Linux routing mark). The text holds the private key: it only
// ever goes into the encrypted file.
std::string WgQuickText(const WgQuickConfig& config);

}  // namespace corvanta::plugins::wireguard
