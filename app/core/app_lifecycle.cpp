/*
 * Turns a lifecycle state into its lower-case text; a value outside the enumerators, such as one
 * cast from an integer, gives "unknown".
 */
#include "app/core/app_lifecycle.h"

namespace corvanta {

std::string_view appLifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return "resumed";
    case AppLifecycleState::inactive:
      return "inactive";
    case AppLifecycleState::hidden:
      return "hidden";
    case AppLifecycleState::paused:
      return "paused";
    case AppLifecycleState::detached:
      return "detached";
  }
  return "unknown";
}

}  // namespace corvanta
