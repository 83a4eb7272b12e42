#pragma once

#include <QtQml/qqmlregistration.h>

#include "app/core/router/screen_controller.h"

namespace corvanta {

// The controller of "/splash" (StartupGateScreen.qml): the consent gate and
// the device session bootstrap live here once they are built.
class StartupGateScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router with its page")

 public:
  explicit StartupGateScreenController(ScreenContext context, QObject* parent = nullptr);
};

}  // namespace corvanta
