#include "app/features/auth/presentation/startup_gate_screen_controller.h"

namespace corvanta {

StartupGateScreenController::StartupGateScreenController(ScreenContext context, QObject* parent)
    : ScreenController(std::move(context), parent) {}

}  // namespace corvanta
