#pragma once

#include <functional>
#include <span>

#include "corvanta/host/plugins.h"

namespace corvanta::engine {
class QtViewController;
}

namespace corvanta::host {

// What a caller other than main() may change about the program.
struct LinuxHostHooks {
  // Instead of the four host plug-ins (kHostPlugins); empty: those.
  std::span<const PluginEntry> plugins;
  // Called with each view as it is made, before it shows anything.
  std::function<void(engine::QtViewController&)> on_view;
};

// The Linux program: the Qt application, the native log, the device
// identity, the VPN disconnector, the engine project (modules under data/)
// and the host, run until the app quits. Every argument after the program
// path reaches the app unchanged. main() is this with no hooks; the start-up
// benchmark runs it in-process, so it measures the real program.
int RunLinuxHost(int argc, char** argv, const LinuxHostHooks& hooks = {});

}  // namespace corvanta::host
