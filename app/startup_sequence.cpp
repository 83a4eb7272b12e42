#include "app/startup_sequence.h"

#include "app/core/api/http_error.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/platform/window_manager_client.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"

namespace corvanta {

void installGuardedContext() {
  async::SetUncaughtErrorHandler([](std::exception_ptr error) {
    std::optional<std::string> stack;
    try {
      std::rethrow_exception(error);
    } catch (const HttpError& e) {
      if (!e.stackTrace().empty()) stack = e.stackTrace();
    } catch (...) {
      // Other errors carry no trace of their own.
    }
    AppLogger::error("zone_uncaught_error", error, stack);
  });
}

namespace {

// The ready callback's work, with its own frame owning what it uses.
async::Future<void> showWindow(std::shared_ptr<WindowManagerClient> windowManager) {
  AppLogger::log("main", "Showing desktop window");
  co_await windowManager->show();
  co_await windowManager->focus();
}

}  // namespace

async::Future<void> runStartupSequence(StartupServices services) {
  co_await AppLogger::initialize();
  AppLogger::log("main", "Bootstrap started", {{"logPath", AppLogger::logPath().value_or("")}});

  if (services.installErrorHooks) services.installErrorHooks();

  AppLogger::log("main", "Initializing desktop window manager");
  auto windowManager = services.windowManager;
  co_await windowManager->ensureInitialized();
  // Not awaited: the window gets ready while the rest starts. Its failures
  // go to the guarded context.
  async::Detach(windowManager->waitUntilReadyToShow(
      WindowOptions{}, [windowManager] { return showWindow(windowManager); }));

  auto store = co_await PreferencesStore::load(services.preferencesPath);
  AppLogger::log("main", "Preferences store ready");
  services.providers->overridePreferences(store);

  services.startUi();
}

}  // namespace corvanta
