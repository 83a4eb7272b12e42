#include "app/app_runtime.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/error_hooks.h"
#include "app/core/platform/screen_info_client.h"
#include "app/core/platform/window_manager_client.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/features/wireguard/presentation/vpn_state_provider.h"
#include "app/startup_sequence.h"
#include "corvanta/engine/app_module.h"
#include "corvanta/engine/view_lifecycle.h"

namespace corvanta {
namespace {

// Everything the module keeps for the run, parented to the engine's root so
// it goes when the engine shuts the module down.
class AppRuntime : public QObject {
 public:
  explicit AppRuntime(engine::AppContext* context)
      : QObject(context->root),
        messenger_(context->messenger),
        engine_(context->qml_engine),
        window_(context->window),
        providers_(std::make_shared<ProviderContainer>([](std::shared_ptr<TokenStorage> tokens) {
          return createHttpClient(std::move(tokens));
        })) {
    runtime_.emplace(context->task_runner, &clock_);
    providers_->installVpnNotifierFactory(vpnNotifierFactory(messenger_));
    followLifecycle(context->lifecycle);
  }

  ~AppRuntime() override {
    // The runtime goes first. From here on nothing of the module is resumed:
    // futures that settle while the module is torn down, and afterwards (the
    // engine's task runner discarding queued replies, a connection finishing
    // late), drop their continuations instead of running them against
    // objects that are being destroyed (see SharedState::Settle).
    runtime_.reset();
    alive_.Kill();
    delete app_;  // its QML goes before the providers it shows
    async::SetUncaughtErrorHandler(nullptr);
  }

  async::Future<void> start() {
    auto screens = std::make_shared<ScreenInfoClient>(messenger_);
    StartupServices services;
    services.windowManager = std::make_shared<WindowManagerClient>(messenger_, screens);
    services.providers = providers_;
    services.preferencesPath = PreferencesStore::defaultPath();
    QQmlEngine* engine = engine_;
    services.installErrorHooks = [engine] { installErrorHooks(engine); };
    services.startUi = [this, alive = alive_.guard()] {
      if (alive) startUi();
    };
    return runStartupSequence(std::move(services));
  }

 private:
  // The screens read the lifecycle from appLifecycle; the view feeds it.
  void followLifecycle(engine::ViewLifecycle* view) {
    if (!view) return;
    auto apply = [notifier = providers_->appLifecycle(), view] {
      notifier->set(lifecycleStateOf(view->state()));
    };
    apply();
    QObject::connect(view, &engine::ViewLifecycle::stateChanged, this, apply);
  }
  static AppLifecycleState lifecycleStateOf(engine::ViewLifecycle::State state) {
    switch (state) {
      case engine::ViewLifecycle::State::resumed:
        return AppLifecycleState::resumed;
      case engine::ViewLifecycle::State::inactive:
        return AppLifecycleState::inactive;
      case engine::ViewLifecycle::State::hidden:
        return AppLifecycleState::hidden;
      case engine::ViewLifecycle::State::paused:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::hidden;
  }

  void startUi() {
    app_ = new MyApp(providers_, engine_, window_, messenger_);
    if (!app_->start()) {
      throw std::runtime_error("MyApp could not be built: " + app_->errorString().toStdString());
    }
  }

  async::QtClock clock_;
  std::optional<async::ScopedRuntime> runtime_;
  engine::BinaryMessenger* messenger_;
  QQmlEngine* engine_;
  QQuickWindow* window_;
  std::shared_ptr<ProviderContainer> providers_;
  MyApp* app_ = nullptr;
  async::Liveness alive_;
};

}  // namespace

int startAppModule(engine::AppContext* context) {
  if (!context || context->version != engine::kAppContextVersion) return 2;
  auto* runtime = new AppRuntime(context);
  // Step 1 of the start-up: the guarded context. The rest runs on the event
  // loop; what it leaves uncaught is logged under "zone_uncaught_error".
  installGuardedContext();
  async::Detach(runtime->start());
  return 0;
}

}  // namespace corvanta
