#include "app/core/router/screen_controller.h"

namespace corvanta {

ScreenController::ScreenController(ScreenContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

// The liveness guard ends here, before any member or the QObject base goes.
ScreenController::~ScreenController() { alive_.Kill(); }

}  // namespace corvanta
