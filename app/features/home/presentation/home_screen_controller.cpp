/*
 * Keeps the support text, the sidebar route and the device identifier for the home screen. The
 * text and the route are signalled on change, after the new value is stored, so a slot that reads
 * the property sees it.
 */
#include "app/features/home/presentation/home_screen_controller.h"

namespace corvanta {

// The screen's working state beyond its plain fields: the VPN subscription,
// the timers, the animations and the dialogs.
struct HomeScreenController::State {};

HomeScreenController::HomeScreenController(ScreenContext context, QObject* parent)
    : ScreenController(std::move(context), parent), state_(std::make_unique<State>()) {}

// Defined here and not in the header because destroying the unique_ptr needs the complete State
// type.
HomeScreenController::~HomeScreenController() = default;

QString HomeScreenController::stage() const { return QStringLiteral("disconnected"); }
bool HomeScreenController::connected() const { return false; }
// Reads the same flag as vpnBusy(), so the two properties agree.
bool HomeScreenController::busy() const { return vpn_busy_; }
qreal HomeScreenController::introValue() const { return 1.0; }
qreal HomeScreenController::menuValue() const { return 0.0; }
QString HomeScreenController::profileDeviceId() const { return {}; }
void HomeScreenController::setSupportMessage(const QString& text) {
  // The form's field writes on every change; ignoring an equal text keeps a two-way binding from
  // signalling in circles. The signal also covers supportMessageValid, which shares it.
  if (text == support_message_) return;
  support_message_ = text;
  emit supportMessageChanged();
}
QVariantList HomeScreenController::dialogs() const { return {}; }

void HomeScreenController::toggleVpn() {}
void HomeScreenController::setThemeMode(bool) {}
void HomeScreenController::toggleThemeMode() {}
void HomeScreenController::toggleMenu() {}
void HomeScreenController::closeMenu() {}
void HomeScreenController::openSupportSidebar() {}
void HomeScreenController::openProfileRoute() {}
void HomeScreenController::openSupportRoute() {}
void HomeScreenController::onMenuDragStart(qreal, qreal) {}
void HomeScreenController::onMenuDragUpdate(qreal) {}
void HomeScreenController::onMenuDragEnd(qreal) {}
void HomeScreenController::onMenuDragCancel() {}
void HomeScreenController::copyUserId() {}
void HomeScreenController::closeDialog(int, DialogResult) {}

async::Future<void> HomeScreenController::load() { return async::Future<void>::FromValue(); }
async::Future<void> HomeScreenController::refreshAccessNoticeForActivation() {
  return async::Future<void>::FromValue();
}
void HomeScreenController::startStagePolling() {}
void HomeScreenController::stopStagePolling() {}
bool HomeScreenController::stagePolling() const { return false; }
void HomeScreenController::maybeShowAccessNotice(const std::optional<AccessNotice>&, bool) {}
void HomeScreenController::maybeShowAppUpdateNotice(const std::optional<AppUpdateNotice>&) {}

void HomeScreenController::showMessage(const QString&) {}
async::Future<HomeScreenController::DialogResult> HomeScreenController::showDialog(QVariantMap) {
  // Dismissed (-1) is neither No nor Yes, so a caller that checks for Yes does not take it as
  // consent.
  return async::Future<DialogResult>::FromValue(DialogResult::Dismissed);
}
void HomeScreenController::setSidebarRoute(SidebarRoute route) {
  // Choosing the route already shown emits nothing, so the page is not told of a change that did
  // not happen.
  if (route == sidebar_route_) return;
  sidebar_route_ = route;
  emit sidebarRouteChanged();
}
// After this call the optional holds a value even for an empty `id`, so "never set" and "set to
// empty" stay distinct. No signal is emitted.
void HomeScreenController::setDeviceId(const QString& id) { device_id_ = id; }

}  // namespace corvanta
