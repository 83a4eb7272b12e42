#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/core/async/future.h"

namespace corvanta {

class ProviderContainer;
class WindowManagerClient;

struct StartupServices {
  std::shared_ptr<WindowManagerClient> windowManager;
  std::shared_ptr<ProviderContainer> providers;
  // Installs the UI framework and root error hooks.
  std::function<void()> installErrorHooks;
  std::filesystem::path preferencesPath;
  // Builds the UI with MyApp as its root (the last step).
  std::function<void()> startUi;
};

// Sends every error that a detached task leaves uncaught to the log under
// "zone_uncaught_error": the guarded context of the whole run.
void installGuardedContext();

// The start-up sequence after the guarded context is in place: log, window
// requests (not awaited), preferences, UI. An error ends it and goes to the
// guarded context's handler when the caller detaches the future.
async::Future<void> runStartupSequence(StartupServices services);

}  // namespace corvanta
