#pragma once

#include "corvanta/engine/view_controller.h"

namespace corvanta::host {

// The engine this build of the program links: the Qt engine in a full
// Windows build, the test engine in the cross build. Chosen in CMake.
engine::ViewControllerFactory DefaultViewControllerFactory();

}  // namespace corvanta::host
