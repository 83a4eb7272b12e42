#pragma once

#include <QtQml/qqmlregistration.h>

#include "app/core/router/screen_controller.h"

namespace corvanta {

// The controller of "/home" (HomeScreen.qml): the VPN toggle, the theme
// switch, the stage polling and the sidebar's operations live here once they
// are built.
class HomeScreenController : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router with its page")

 public:
  explicit HomeScreenController(ScreenContext context, QObject* parent = nullptr);
};

}  // namespace corvanta
