#pragma once

#include <string_view>

#include "app/core/state_notifier.h"

namespace corvanta {

// Where the application stands towards the user. Screens only tell resumed
// from the rest: timers that poll run while resumed.
enum class AppLifecycleState {
  // Shown and in the foreground.
  resumed,
  // Shown, but another application has the input focus.
  inactive,
  // Not shown: minimised, or hidden to the tray.
  hidden,
  // Suspended by the system.
  paused,
  // The UI is being torn down.
  detached,
};

std::string_view appLifecycleStateName(AppLifecycleState state);

// The application's lifecycle, fed by the app module from the engine's view;
// starts resumed, so a run (or a test) without a source polls as before.
// Compared by value: only real changes reach the listeners.
class AppLifecycleNotifier : public StateNotifier<AppLifecycleState> {
 public:
  AppLifecycleNotifier() : StateNotifier(AppLifecycleState::resumed) {}

  void set(AppLifecycleState next) {
    if (next != state()) setState(next);
  }
};

}  // namespace corvanta
