#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/window_manager.h"
#include "window_manager_channel.h"

namespace corvanta::plugins {
namespace {

// The engine's view as a QWindow. The window may go before the plug-in, so
// it is held weakly and every call checks HasWindow first (the channel does).
class QtWindowBackend final : public WindowBackend {
 public:
  explicit QtWindowBackend(QWindow* window) : window_(window) {}

  bool HasWindow() const override { return !window_.isNull(); }

  void SetTitleBarStyle(TitleBarStyle style, bool buttons_visible) override {
    Qt::WindowFlags flags = Qt::Window;
    if (style == TitleBarStyle::kHidden) {
      flags |= Qt::FramelessWindowHint;
    } else {
      flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      if (buttons_visible) flags |= Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    }
    window_->setFlags(flags);
  }

  bool IsFullScreen() const override { return Has(Qt::WindowFullScreen); }
  void SetFullScreen(bool on) override { Set(Qt::WindowFullScreen, on); }
  bool IsMaximized() const override { return Has(Qt::WindowMaximized); }
  void Maximize() override {
    window_->setWindowStates((window_->windowStates() & ~Qt::WindowMinimized) |
                             Qt::WindowMaximized);
  }
  void Unmaximize() override { Set(Qt::WindowMaximized, false); }
  bool IsMinimized() const override { return Has(Qt::WindowMinimized); }
  void Minimize() override { Set(Qt::WindowMinimized, true); }
  void Restore() override { Set(Qt::WindowMinimized, false); }

  double DevicePixelRatio() const override { return window_->devicePixelRatio(); }
  void SetSize(double width, double height) override {
    window_->resize(qRound(width), qRound(height));
  }
  void SetPosition(double x, double y) override {
    QPoint position(qRound(x), qRound(y));
    if (window_->property(corvanta::plugins::kPendingPositionProperty).isValid()) {
      // The host moves the window there on its first frame.
      window_->setProperty(corvanta::plugins::kPendingPositionProperty, position);
    } else {
      window_->setPosition(position);
    }
  }
  WindowBounds Bounds() const override {
    QRect g = window_->geometry();
    if (QVariant pending = window_->property(corvanta::plugins::kPendingPositionProperty);
        pending.isValid()) {
      g.moveTopLeft(pending.toPoint());
    }
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
  }
  void SetMinimumSize(double width, double height) override {
    window_->setMinimumSize(QSize(qRound(width), qRound(height)));
  }
  void SetMaximumSize(double width, double height) override {
    window_->setMaximumSize(QSize(qRound(width), qRound(height)));
  }

  void Show() override {
    if (Has(Qt::WindowMinimized)) Set(Qt::WindowMinimized, false);
    window_->show();
    Focus();
  }
  void Focus() override {
    window_->raise();
    window_->requestActivate();
  }

 private:
  bool Has(Qt::WindowState state) const { return window_->windowStates().testFlag(state); }
  void Set(Qt::WindowState state, bool on) {
    window_->setWindowStates(on ? (window_->windowStates() | state)
                                : (window_->windowStates() & ~state));
  }

  QPointer<QWindow> window_;
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  // The window may go before the plug-in; the backend holds it weakly.
  registrar->AddPlugin(
      std::make_unique<
          engine::BackendPlugin<plugins::QtWindowBackend, plugins::WindowManagerChannel>>(
          registrar->messenger(), static_cast<QWindow*>(registrar->view())));
}
