#include "corvanta/engine/view_lifecycle.h"

#include <QGuiApplication>
#include <QWindow>

namespace corvanta::engine {

namespace {
// The Win32 message numbers, spelled out so this builds everywhere.
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmShowWindow = 0x0018;
constexpr uint32_t kWmActivateApp = 0x001C;
constexpr uintptr_t kSizeMinimized = 1;
}  // namespace

ViewLifecycle::ViewLifecycle(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
  if (window_) {
    connect(window_, &QWindow::visibilityChanged, this, &ViewLifecycle::Update);
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, &ViewLifecycle::Update);
  }
  Update();
}

void ViewLifecycle::HandleTopLevelMessage(uint32_t message, uintptr_t wparam) {
  switch (message) {
    case kWmShowWindow:
      host_shown_ = wparam != 0;
      host_reports_visibility_ = true;
      break;
    case kWmSize:
      host_minimized_ = wparam == kSizeMinimized;
      host_reports_visibility_ = true;
      break;
    case kWmActivateApp:
      host_active_ = wparam != 0;
      break;
    default:
      return;
  }
  Update();
}

void ViewLifecycle::SetHostShown(bool shown) {
  host_shown_ = shown;
  Update();
}

void ViewLifecycle::Update() {
  const auto visibility = window_ ? window_->visibility() : QWindow::Hidden;
  // A view embedded in a host's own window may never hear that it is shown:
  // once the host reports, its word counts.
  const bool qtShown = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
  const bool shown =
      host_reports_visibility_ ? host_shown_ && !host_minimized_ : host_shown_ && qtShown;
  const Qt::ApplicationState app =
      QCoreApplication::instance() ? QGuiApplication::applicationState() : Qt::ApplicationActive;
  State next;
  if (app == Qt::ApplicationSuspended) {
    next = State::paused;
  } else if (!shown || app == Qt::ApplicationHidden) {
    next = State::hidden;
  } else if (!host_active_.value_or(app == Qt::ApplicationActive)) {
    next = State::inactive;
  } else {
    next = State::resumed;
  }
  if (next == state_) return;
  state_ = next;
  emit stateChanged();
}

}  // namespace corvanta::engine
