/*
 * Answers the corvanta/screen_info channel straight from Qt. The plugin object owns the channel,
 * and its handler replies with maps built from the cursor position or the screens. The handler
 * captures nothing and asks Qt on each call, so a screen connected later shows up in the next
 * reply.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/screen_info.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The first rectangle is the whole screen, the visible one what panels and docks leave free. For a
// 1920 by 1080 screen at 0,0 with a 40-pixel panel on top, visibleY is 40 and visibleHeight 1040.
// Qt's integers become doubles so that coordinates travel as one number type.
EncodableValue describe(const QScreen* screen) {
  QRect g = screen->geometry();
  QRect v = screen->availableGeometry();
  return EncodableMap{{"id", screen->name().toStdString()},
                      {"name", screen->model().isEmpty() ? screen->name().toStdString()
                                                         : screen->model().toStdString()},
                      {"x", double(g.x())},
                      {"y", double(g.y())},
                      {"width", double(g.width())},
                      {"height", double(g.height())},
                      {"visibleX", double(v.x())},
                      {"visibleY", double(v.y())},
                      {"visibleWidth", double(v.width())},
                      {"visibleHeight", double(v.height())},
                      {"scaleFactor", screen->devicePixelRatio()}};
}

class ScreenInfoPlugin : public engine::Plugin {
 public:
  explicit ScreenInfoPlugin(engine::PluginRegistrar* registrar)
      : channel_(registrar->messenger(), "corvanta/screen_info") {
    channel_.SetMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          // The method names and map keys are part of the channel's contract, so a change here
          // must be matched by the callers.
          if (call.method == "getCursorScreenPoint") {
            QPoint p = QCursor::pos();
            return result->Success(EncodableMap{{"x", double(p.x())}, {"y", double(p.y())}});
          }
          if (call.method == "getPrimaryDisplay") {
            QScreen* primary = QGuiApplication::primaryScreen();
            // A missing primary screen is an error, while getAllDisplays replies with an empty
            // list.
            if (!primary) return result->Error("no_display", "no display is connected");
            return result->Success(describe(primary));
          }
          if (call.method == "getAllDisplays") {
            EncodableList all;
            for (const QScreen* s : QGuiApplication::screens()) all.push_back(describe(s));
            return result->Success(all);
          }
          result->NotImplemented();
        });
  }

 private:
  // A member, so that the channel lives as long as the plugin and not just through the
  // constructor.
  engine::MethodChannel channel_;
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterScreenInfoPlugin(corvanta::engine::PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<corvanta::plugins::ScreenInfoPlugin>(registrar));
}
