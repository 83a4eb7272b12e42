/*
 * Supplies Qt's screens and cursor position as the ScreenBackend types, and registers a plugin
 * built from this backend and ScreenInfoChannel. Qt already works in device-independent pixels, so
 * coordinates pass through unscaled. The backend keeps no state and needs a running
 * QGuiApplication.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/screen_info.h"
#include "screen_info_channel.h"

namespace corvanta::plugins {
namespace {

ScreenRect ToRect(const QRect& r) {
  return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

// The values are positional and must follow the member order of DisplayDescription. Without a
// model, a screen named eDP-1 gets eDP-1 as both id and name.
DisplayDescription Describe(const QScreen* screen) {
  return {screen->name().toStdString(),
          (screen->model().isEmpty() ? screen->name() : screen->model()).toStdString(),
          ToRect(screen->geometry()), ToRect(screen->availableGeometry()),
          screen->devicePixelRatio()};
}

// Qt's screens and cursor.
class QtScreenBackend final : public ScreenBackend {
 public:
  ScreenPoint CursorPosition() const override {
    QPoint p = QCursor::pos();
    return {double(p.x()), double(p.y())};
  }
  std::optional<DisplayDescription> PrimaryDisplay() const override {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Qt returns null while no screen is connected.
    if (!primary) return std::nullopt;
    return Describe(primary);
  }
  std::vector<DisplayDescription> AllDisplays() const override {
    std::vector<DisplayDescription> all;
    for (const QScreen* s : QGuiApplication::screens()) all.push_back(Describe(s));
    return all;
  }
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterScreenInfoPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  registrar->AddPlugin(
      std::make_unique<engine::BackendPlugin<plugins::QtScreenBackend, plugins::ScreenInfoChannel>>(
          registrar->messenger()));
}
