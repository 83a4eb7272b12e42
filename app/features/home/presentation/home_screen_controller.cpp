#include "app/features/home/presentation/home_screen_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/api/http_error.h"
#include "app/core/async/runtime.h"
#include "app/core/async/timing.h"
#include "app/core/device/system_device_facts.h"
#include "app/core/logging/app_logger.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/core/ui/error_messages.h"
#include "app/features/home/data/me_repository.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta {

namespace {

constexpr const char* kSplashLocation = "/splash";
// Menu drag: the panel's share of the screen and its cap, the left-edge
// strip that may start a drag on a closed menu, and the fling speed that
// decides the end on its own (logical pixels, per second).
constexpr double kPanelShare = 0.9;
constexpr double kPanelMax = 370.0;
constexpr double kEdgeShare = 0.18;
constexpr double kEdgeMax = 88.0;
constexpr double kFlingVelocity = 300.0;

bool isUnauthorized(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    return e.response() && e.response()->statusCode == 401;
  } catch (...) {
    return false;
  }
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// GET "/api/me" through the shared client; a run without one fails like any
// other request instead of reaching a null client.
async::Future<MeResponse> fetchProfile(ProviderContainer& providers) {
  std::shared_ptr<HttpClient> client = providers.httpClient();
  if (!client) throw std::logic_error("httpClientProvider yielded no client");
  return fetchMe(std::move(client));
}

}  // namespace

// The screen's working state beyond its plain fields: the VPN subscription,
// the timers, the animations and the dialogs.
struct HomeScreenController::State {
  struct Dialog {
    int id = 0;
    QVariantMap entry;
    // A required update refuses every close.
    bool closable = true;
    async::Completer<DialogResult> done;
    // The screen's own step on closing, run before the future settles.
    std::function<void(DialogResult)> onClosed;
  };

  std::shared_ptr<ProviderContainer> providers;
  std::shared_ptr<VpnNotifier> vpn;
  Subscription vpn_subscription;
  Subscription lifecycle_subscription;
  AnimationValue* intro = nullptr;
  AnimationValue* menu = nullptr;
  async::Timer stage_poll_timer;
  std::optional<MeResponse> current_profile;
  bool update_dialog_visible = false;
  std::optional<std::string> last_update_notice_signature;
  bool access_dialog_visible = false;
  std::optional<std::string> last_access_notice_signature;
  std::optional<double> menu_drag_start_x;
  double menu_panel_width = 300.0;
  std::vector<Dialog> dialogs;
  // Unique for the run, so a dialog closed on one page is never confused
  // with one of the next page.
  static inline int next_dialog_id = 1;

  // Puts a dialog on top; its future settles when it closes.
  async::Future<DialogResult> push(QVariantMap entry, bool closable,
                                   std::function<void(DialogResult)> onClosed) {
    Dialog dialog;
    dialog.id = next_dialog_id++;
    entry.insert(QStringLiteral("id"), dialog.id);
    dialog.entry = std::move(entry);
    dialog.closable = closable;
    dialog.onClosed = std::move(onClosed);
    async::Future<DialogResult> closed = dialog.done.future();
    dialogs.push_back(std::move(dialog));
    return closed;
  }
};

HomeScreenController::HomeScreenController(ScreenContext context, QObject* parent)
    : ScreenController(std::move(context), parent), state_(std::make_unique<State>()) {
  State& s = *state_;
  s.providers = this->context().providers;
  try {
    s.vpn = s.providers->vpnNotifier();
  } catch (...) {
    // A run without the VPN controller still shows the screen; the button
    // then does nothing.
    AppLogger::error("home_vpn_unavailable", std::current_exception());
  }
  if (s.vpn) s.vpn_subscription = s.vpn->listen([this](const VpnState&) { emit vpnChanged(); });

  // The opening steps, in their order.
  std::shared_ptr<AppLifecycleNotifier> lifecycle = s.providers->appLifecycle();
  s.lifecycle_subscription =
      lifecycle->listen([this](AppLifecycleState state) { handleLifecycleChanged(state); });

  s.intro = new AnimationValue(kIntroDuration, kIntroDuration, this);
  connect(s.intro, &AnimationValue::valueChanged, this, &HomeScreenController::introValueChanged);
  s.intro->forward(0.0);

  s.menu = new AnimationValue(kMenuDuration, kMenuDuration, this);
  connect(s.menu, &AnimationValue::valueChanged, this, &HomeScreenController::menuValueChanged);
  connect(s.menu, &AnimationValue::statusChanged, this,
          &HomeScreenController::handleMenuStatusChanged);

  // Right after this step, before the first frame: a tunnel that is already
  // up shows as connected before the profile has loaded.
  if (s.vpn) {
    async::CurrentExecutor().PostTask([vpn = s.vpn] { async::Detach(vpn->syncStage()); });
  }
  // Polling runs only while the application is in the foreground; a page
  // opened behind a hidden window starts it on the next resume.
  if (lifecycle->state() == AppLifecycleState::resumed) startStagePolling();
  loadPackageInfo();
  loadThemeMode();
  async::Detach(load());
}

HomeScreenController::~HomeScreenController() {
  stopStagePolling();
  state_->lifecycle_subscription.reset();
  state_->vpn_subscription.reset();
  // The animations go before the state their signals reach.
  delete state_->intro;
  delete state_->menu;
  state_->intro = state_->menu = nullptr;
  // Whoever waits on an open dialog learns that the page went first.
  for (auto& dialog : std::exchange(state_->dialogs, {})) {
    dialog.done.Complete(DialogResult::Dismissed);
  }
}

std::shared_ptr<VpnNotifier> HomeScreenController::vpn() const { return state_->vpn; }

QString HomeScreenController::stage() const {
  return state_->vpn ? fromUtf8(state_->vpn->state().stage)
                     : QString::fromUtf8(vpn_stage::kDisconnected.data());
}

bool HomeScreenController::connected() const {
  return state_->vpn && state_->vpn->state().stage == vpn_stage::kConnected;
}

bool HomeScreenController::busy() const {
  if (vpn_busy_) return true;
  if (!state_->vpn) return false;
  const VpnState& vpn = state_->vpn->state();
  // Every active stage but "connected" is a connection on its way.
  return vpn.processing || (isActiveVpnStage(vpn.stage) && vpn.stage != vpn_stage::kConnected);
}

qreal HomeScreenController::introValue() const { return state_->intro->value(); }
qreal HomeScreenController::menuValue() const { return state_->menu->value(); }

QString HomeScreenController::profileDeviceId() const { return device_id_.value_or(QString()); }

void HomeScreenController::setSupportMessage(const QString& text) {
  if (text == support_message_) return;
  support_message_ = text;
  emit supportMessageChanged();
}

void HomeScreenController::handleLifecycleChanged(AppLifecycleState lifecycle) {
  switch (lifecycle) {
    case AppLifecycleState::resumed:
      startStagePolling();
      if (auto vpn = this->vpn()) async::Detach(vpn->syncStage());
      async::Detach(load());
      break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
      stopStagePolling();
      break;
    case AppLifecycleState::detached:
      break;
  }
}

void HomeScreenController::loadPackageInfo() {
  try {
    // The version without its build number ("1.7.1+67" shows "v 1.7.1").
    const std::string text = systemDeviceFacts()->applicationVersionText();
    QString version = fromUtf8(text.substr(0, text.find('+'))).trimmed();
    if (version.isEmpty()) return;
    version_label_ = QStringLiteral("v ") + version;
    emit versionLabelChanged();
  } catch (...) {
    // "v 1.0.0" stays.
  }
}

void HomeScreenController::loadThemeMode() {
  try {
    dark_mode_ = state_->providers->preferences()->getBool(kDarkModeKey).value_or(false);
  } catch (...) {
    AppLogger::error("home_load_theme_mode", std::current_exception());
    dark_mode_ = false;
  }
  emit themeChanged();
}

void HomeScreenController::startStagePolling() {
  // A running timer stays: never two.
  if (state_->stage_poll_timer) return;
  armStagePoll();
}

void HomeScreenController::armStagePoll() {
  // The timer is the state's, so it goes with the page and `this` holds.
  state_->stage_poll_timer = async::CurrentClock().StartTimer(kStagePollInterval, [this] {
    armStagePoll();
    if (auto vpn = this->vpn()) async::Detach(vpn->syncStage());
  });
}

void HomeScreenController::stopStagePolling() { state_->stage_poll_timer = async::Timer(); }

bool HomeScreenController::stagePolling() const {
  return static_cast<bool>(state_->stage_poll_timer);
}

void HomeScreenController::setProfile(const MeResponse& profile) {
  state_->current_profile = profile;
  device_id_ = fromUtf8(profile.deviceId());
  emit profileChanged();
}

async::Future<void> HomeScreenController::load() {
  auto alive = liveness();
  // What the steps after the page has gone still need.
  std::shared_ptr<ProviderContainer> providers = state_->providers;
  std::shared_ptr<VpnNotifier> vpn = this->vpn();
  std::function<void(const std::string&)> navigate = context().navigate;

  std::exception_ptr failure;
  try {
    auto fetching = fetchProfile(*providers);
    const MeResponse answer = co_await fetching;
    if (alive) {
      setProfile(answer);
      maybeShowAppUpdateNotice(answer.appUpdate());
      maybeShowAccessNotice(answer.accessNotice());
    }
    if (vpn) {
      auto loading = vpn->loadConfig();
      co_await loading;
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure && isUnauthorized(failure)) {
    // The service no longer takes the token: back to the start-up screen,
    // which makes a new session. Changing the state may remove this page.
    providers->authState()->setAuthenticated(false);
    try {
      auto clearing = providers->tokenStorage()->clearToken();
      co_await clearing;
    } catch (...) {
      AppLogger::error("home_clear_token", std::current_exception());
    }
    if (alive && navigate) navigate(kSplashLocation);
  } else if (failure && alive) {
    showMessage(fromUtf8(uiErrorMessageFromError(failure, kProfileFallback)));
  }

  if (vpn) {
    auto syncing = vpn->syncStage();
    co_await syncing;
  }
}

async::Future<void> HomeScreenController::refreshAccessNoticeForActivation() {
  auto alive = liveness();
  std::shared_ptr<ProviderContainer> providers = state_->providers;
  try {
    auto fetching = fetchProfile(*providers);
    const MeResponse answer = co_await fetching;
    if (!alive) co_return;
    setProfile(answer);
    maybeShowAppUpdateNotice(answer.appUpdate());
    maybeShowAccessNotice(answer.accessNotice(), /*force=*/true);
  } catch (...) {
    // Nothing to show: the connect goes ahead without the notice.
  }
}

void HomeScreenController::setVpnBusy(bool busy) {
  if (busy == vpn_busy_) return;
  vpn_busy_ = busy;
  emit vpnChanged();
}

void HomeScreenController::toggleVpn() {
  if (vpn_busy_) return;
  async::Detach(runToggleVpn());
}

async::Future<void> HomeScreenController::runToggleVpn() {
  auto alive = liveness();
  std::shared_ptr<VpnNotifier> vpn = this->vpn();
  if (!vpn) co_return;
  setVpnBusy(true);
  std::exception_ptr failure;
  try {
    if (isActiveVpnStage(vpn->state().stage)) {
      auto stopping = vpn->disconnect();
      co_await stopping;
    } else {
      auto refreshing = refreshAccessNoticeForActivation();
      co_await refreshing;
      auto connecting = vpn->connect();
      co_await connecting;
      const std::optional<std::string> error = vpn->state().error;
      if (error && alive) showMessage(fromUtf8(*error));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) setVpnBusy(false);
  // Not shown: the guarded context logs it.
  if (failure) std::rethrow_exception(failure);
}

void HomeScreenController::setThemeMode(bool dark) {
  if (theme_switching_ || dark == dark_mode_) return;
  dark_mode_ = dark;
  theme_switching_ = true;
  emit themeChanged();
  async::Detach(finishThemeChange(dark));
}

async::Future<void> HomeScreenController::finishThemeChange(bool dark) {
  auto alive = liveness();
  try {
    auto writing = state_->providers->preferences()->setBool(kDarkModeKey, dark);
    co_await writing;
  } catch (...) {
    // The theme shows as chosen; only remembering it failed. The lock still
    // ends, or the switch would stay dead for the rest of the page.
    AppLogger::error("home_set_theme_mode", std::current_exception());
  }
  auto settling = async::delay(kThemeLock);
  co_await settling;
  if (!alive) co_return;
  theme_switching_ = false;
  emit themeChanged();
}

void HomeScreenController::toggleThemeMode() { setThemeMode(!dark_mode_); }

void HomeScreenController::toggleMenu() {
  AnimationValue& menu = *state_->menu;
  if (sidebar_route_ != SidebarRoute::Menu) {
    // The button leads back to the menu page; the sidebar stays open.
    setSidebarRoute(SidebarRoute::Menu);
    return;
  }
  const auto status = menu.status();
  if (status == AnimationValue::Status::completed || status == AnimationValue::Status::forward) {
    menu.reverse();
  } else {
    menu.forward();
  }
}

void HomeScreenController::closeMenu() {
  if (state_->menu->value() > 0.0) state_->menu->reverse();
}

void HomeScreenController::openSupportSidebar() {
  setSidebarRoute(SidebarRoute::Support);
  const auto status = state_->menu->status();
  if (status != AnimationValue::Status::completed && status != AnimationValue::Status::forward) {
    state_->menu->forward();
  }
}

void HomeScreenController::openProfileRoute() { setSidebarRoute(SidebarRoute::Profile); }
void HomeScreenController::openSupportRoute() { setSidebarRoute(SidebarRoute::Support); }

void HomeScreenController::handleMenuStatusChanged(AnimationValue::Status status) {
  // A closed sidebar always reopens on the menu page.
  if (status == AnimationValue::Status::dismissed && sidebar_route_ != SidebarRoute::Menu) {
    setSidebarRoute(SidebarRoute::Menu);
  }
}

void HomeScreenController::onMenuDragStart(qreal startX, qreal width) {
  State& s = *state_;
  s.menu_panel_width = std::min(kPanelShare * width, kPanelMax);
  const double edge = std::min(kEdgeShare * width, kEdgeMax);
  if (s.menu->value() > 0.0 || startX <= edge) {
    s.menu_drag_start_x = startX;
  } else {
    s.menu_drag_start_x.reset();
  }
}

void HomeScreenController::onMenuDragUpdate(qreal delta) {
  State& s = *state_;
  if (!s.menu_drag_start_x || s.menu_panel_width <= 0.0) return;
  s.menu->setValue(std::clamp(s.menu->value() + delta / s.menu_panel_width, 0.0, 1.0));
}

void HomeScreenController::onMenuDragEnd(qreal velocity) {
  State& s = *state_;
  if (!s.menu_drag_start_x) return;
  s.menu_drag_start_x.reset();
  const double v = std::isfinite(velocity) ? velocity : 0.0;
  if (v > kFlingVelocity || (v > -kFlingVelocity && s.menu->value() >= 0.5)) {
    s.menu->forward();
  } else {
    s.menu->reverse();
  }
}

void HomeScreenController::onMenuDragCancel() { state_->menu_drag_start_x.reset(); }

void HomeScreenController::copyUserId() {
  const QString id = state_->current_profile ? fromUtf8(state_->current_profile->deviceId())
                                             : device_id_.value_or(QString());
  if (id.isEmpty()) return;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || !QGuiApplication::clipboard()) return;
  // Synchronous: the clipboard holds the text when this returns.
  QGuiApplication::clipboard()->setText(id);
  showMessage(QString::fromUtf8(kIdCopiedText));
}

void HomeScreenController::afterNextFrame(std::function<void()> show) {
  async::CurrentExecutor().PostTask([alive = liveness(), show = std::move(show)] {
    if (alive) show();
  });
}

void HomeScreenController::maybeShowAccessNotice(const std::optional<AccessNotice>& notice,
                                                 bool force) {
  if (!notice) return;
  State& s = *state_;
  const std::string signature = notice->signature();
  // Never queued: one at a time.
  if (s.access_dialog_visible) return;
  if (!force && signature == s.last_access_notice_signature) return;
  s.access_dialog_visible = true;
  QVariantMap entry{{QStringLiteral("kind"), QStringLiteral("access")},
                    {QStringLiteral("title"), fromUtf8(notice->title())},
                    {QStringLiteral("message"), fromUtf8(notice->message())},
                    {QStringLiteral("buttonLabel"), fromUtf8(notice->buttonLabel())}};
  afterNextFrame([this, entry = std::move(entry), signature] {
    (void)state_->push(entry, /*closable=*/true, [this, signature](DialogResult result) {
      state_->access_dialog_visible = false;
      state_->last_access_notice_signature = signature;
      // The notice's button: the dialog goes, then the bot opens.
      if (result == DialogResult::Yes) openTelegramBot();
    });
    emit dialogsChanged();
  });
}

void HomeScreenController::maybeShowAppUpdateNotice(const std::optional<AppUpdateNotice>& notice) {
  if (!notice || !(notice->required() || notice->recommended())) return;
  State& s = *state_;
  const std::string signature = notice->signature();
  if (s.update_dialog_visible) return;
  // A required update is shown after every answer that carries it.
  if (!notice->required() && signature == s.last_update_notice_signature) return;
  s.update_dialog_visible = true;
  const bool required = notice->required();
  QVariantMap entry{
      {QStringLiteral("kind"), QStringLiteral("update")},
      {QStringLiteral("required"), required},
      {QStringLiteral("message"), fromUtf8(notice->message())},
      {QStringLiteral("latestVersion"), fromUtf8(notice->latestVersion().value_or(""))},
      {QStringLiteral("updateUrl"), fromUtf8(notice->updateUrl())}};
  afterNextFrame([this, entry = std::move(entry), signature, required] {
    (void)state_->push(entry, /*closable=*/!required, [this, signature, required](DialogResult) {
      state_->update_dialog_visible = false;
      if (!required) state_->last_update_notice_signature = signature;
    });
    emit dialogsChanged();
  });
}

QVariantList HomeScreenController::dialogs() const {
  QVariantList list;
  for (const auto& dialog : state_->dialogs) list.push_back(dialog.entry);
  return list;
}

async::Future<HomeScreenController::DialogResult> HomeScreenController::showDialog(
    QVariantMap entry) {
  async::Future<DialogResult> closed = state_->push(std::move(entry), true, nullptr);
  emit dialogsChanged();
  return closed;
}

void HomeScreenController::closeDialog(int dialogId, DialogResult result) {
  auto& dialogs = state_->dialogs;
  auto it = std::find_if(dialogs.begin(), dialogs.end(),
                         [dialogId](const State::Dialog& d) { return d.id == dialogId; });
  if (it == dialogs.end() || !it->closable) return;
  State::Dialog dialog = std::move(*it);
  dialogs.erase(it);
  emit dialogsChanged();
  if (dialog.onClosed) dialog.onClosed(result);
  dialog.done.Complete(result);
}

void HomeScreenController::showMessage(const QString& text) {
  state_->providers->messageBar()->show(text.toStdString());
}

void HomeScreenController::setSidebarRoute(SidebarRoute route) {
  if (route == sidebar_route_) return;
  sidebar_route_ = route;
  emit sidebarRouteChanged();
}

void HomeScreenController::setDeviceId(const QString& id) {
  device_id_ = id;
  emit profileChanged();
}

}  // namespace corvanta
