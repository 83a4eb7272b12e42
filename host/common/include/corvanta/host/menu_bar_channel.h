#pragma once

#include <memory>
#include <string_view>

#include "corvanta/engine/method_channel.h"

namespace corvanta::host {

// The app's calls on the menu-bar channel (corvanta/channels/menu_bar.h):
// the set-state call {on: bool} sets vpn_on (anything malformed leaves it)
// and answers success with null; every other method is not implemented.
// Nothing is logged.
void HandleMenuBarCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                       bool& vpn_on);

// Sends a host-to-app call with null arguments and no reply handler; does
// nothing while the channel does not exist.
void NotifyApp(engine::MethodChannel* channel, std::string_view method);

}  // namespace corvanta::host
