#include <QGuiApplication>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <memory>
#include <optional>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/window_manager.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResult;

std::optional<double> numberArg(const EncodableValue& args, const char* key) {
  auto* map = args.GetIf<EncodableMap>();
  if (!map) return std::nullopt;
  const EncodableValue* v = engine::FindKey(*map, key);
  if (!v) return std::nullopt;
  if (auto d = v->GetIf<double>()) return *d;
  if (v->Is<int32_t>() || v->Is<int64_t>()) return static_cast<double>(v->LongValue());
  return std::nullopt;
}

std::optional<bool> boolArg(const EncodableValue& args, const char* key) {
  auto* map = args.GetIf<EncodableMap>();
  if (!map) return std::nullopt;
  const EncodableValue* v = engine::FindKey(*map, key);
  if (!v || !v->Is<bool>()) return std::nullopt;
  return v->Get<bool>();
}

class WindowManagerPlugin : public engine::Plugin {
 public:
  explicit WindowManagerPlugin(engine::PluginRegistrar* registrar)
      : channel_(registrar->messenger(), "corvanta/window_manager"),
        window_(static_cast<QWindow*>(registrar->view())) {
    channel_.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<MethodResult> result) {
          Handle(call, *result);
        });
  }

 private:
  void Handle(const engine::MethodCall& call, MethodResult& result) {
    const std::string& m = call.method;
    if (m == "ensureInitialized") return result.Success();
    QWindow* w = window_.data();
    if (!w) return result.Error("no_window", "the engine has no window");
    const auto& args = call.arguments;

    if (m == "waitUntilReadyToShow") return result.Success();
    if (m == "setTitleBarStyle") {
      auto style = args.GetIf<EncodableMap>()
                       ? engine::FindKey(*args.GetIf<EncodableMap>(), "titleBarStyle")
                       : nullptr;
      if (!style || !style->Is<std::string>()) return result.Error("bad_args", "titleBarStyle");
      bool buttons = boolArg(args, "windowButtonVisibility").value_or(true);
      Qt::WindowFlags flags = Qt::Window;
      if (style->Get<std::string>() == "hidden") {
        flags |= Qt::FramelessWindowHint;
      } else {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (buttons) flags |= Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
      }
      w->setFlags(flags);
      return result.Success();
    }
    if (m == "isFullScreen")
      return result.Success(w->windowStates().testFlag(Qt::WindowFullScreen));
    if (m == "setFullScreen") {
      auto on = boolArg(args, "isFullScreen");
      if (!on) return result.Error("bad_args", "isFullScreen");
      w->setWindowStates(*on ? (w->windowStates() | Qt::WindowFullScreen)
                             : (w->windowStates() & ~Qt::WindowFullScreen));
      return result.Success();
    }
    if (m == "isMaximized") return result.Success(w->windowStates().testFlag(Qt::WindowMaximized));
    if (m == "maximize") {
      w->setWindowStates((w->windowStates() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      return result.Success();
    }
    if (m == "unmaximize") {
      w->setWindowStates(w->windowStates() & ~Qt::WindowMaximized);
      return result.Success();
    }
    if (m == "isMinimized") return result.Success(w->windowStates().testFlag(Qt::WindowMinimized));
    if (m == "minimize") {
      w->setWindowStates(w->windowStates() | Qt::WindowMinimized);
      return result.Success();
    }
    if (m == "restore") {
      w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
      return result.Success();
    }
    if (m == "getDevicePixelRatio") return result.Success(w->devicePixelRatio());
    if (m == "setSize") {
      auto width = numberArg(args, "width"), height = numberArg(args, "height");
      if (!width || !height) return result.Error("bad_args", "width and height");
      w->resize(qRound(*width), qRound(*height));
      return result.Success();
    }
    if (m == "setPosition") {
      auto x = numberArg(args, "x"), y = numberArg(args, "y");
      if (!x || !y) return result.Error("bad_args", "x and y");
      QPoint position(qRound(*x), qRound(*y));
      if (w->property(kPendingPositionProperty).isValid()) {
        w->setProperty(kPendingPositionProperty, position);  // the host moves it on its first frame
      } else {
        w->setPosition(position);
      }
      return result.Success();
    }
    if (m == "getBounds") {
      QRect g = w->geometry();
      if (QVariant pending = w->property(kPendingPositionProperty); pending.isValid()) {
        g.moveTopLeft(pending.toPoint());
      }
      return result.Success(EncodableMap{{"x", double(g.x())},
                                         {"y", double(g.y())},
                                         {"width", double(g.width())},
                                         {"height", double(g.height())}});
    }
    if (m == "setMinimumSize" || m == "setMaximumSize") {
      auto width = numberArg(args, "width"), height = numberArg(args, "height");
      if (!width || !height) return result.Error("bad_args", "width and height");
      // Device pixels in, logical pixels for Qt.
      double ratio = w->devicePixelRatio() > 0 ? w->devicePixelRatio() : 1.0;
      QSize size(qRound(*width / ratio), qRound(*height / ratio));
      if (m == "setMinimumSize") {
        w->setMinimumSize(size);
      } else {
        w->setMaximumSize(size);
      }
      return result.Success();
    }
    if (m == "show") {
      if (w->windowStates().testFlag(Qt::WindowMinimized)) {
        w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
      }
      w->show();
      w->raise();
      w->requestActivate();
      return result.Success();
    }
    if (m == "focus") {
      w->raise();
      w->requestActivate();
      return result.Success();
    }
    result.NotImplemented();
  }

  engine::MethodChannel channel_;
  QPointer<QWindow> window_;
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterWindowManagerPlugin(corvanta::engine::PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<corvanta::plugins::WindowManagerPlugin>(registrar));
}
