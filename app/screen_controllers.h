#pragma once

#include "app/core/router/screen_controller.h"

namespace corvanta {

// The factory of every screen's controller, by the name its route gives in
// the route table (app/core/router/app_router.cpp). A new screen adds one
// line here.
ScreenControllerFactories screenControllerFactories();

// Registers the app's QML modules (Corvanta.App, Corvanta.Router,
// Corvanta.Ui and one per feature's presentation) with the QML type system.
// They are static libraries, so nothing registers them by itself. Once per
// process; later calls do nothing.
void registerQmlModules();

}  // namespace corvanta
