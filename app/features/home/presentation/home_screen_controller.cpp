#include "app/features/home/presentation/home_screen_controller.h"

namespace corvanta {

HomeScreenController::HomeScreenController(ScreenContext context, QObject* parent)
    : ScreenController(std::move(context), parent) {}

}  // namespace corvanta
