/*
 * Supplies the host with a TestViewController as its engine view, reading the test options from
 * the environment anew for each view created.
 */
#include "../engine_factory.h"
#include "test_view_controller.h"

namespace corvanta::host {

engine::ViewControllerFactory DefaultViewControllerFactory() {
  return [](int width, int height,
            const engine::EngineProject& project) -> std::unique_ptr<engine::ViewController> {
    return std::make_unique<test_engine::TestViewController>(
        width, height, project, test_engine::TestEngineOptions::FromEnvironment());
  };
}

}  // namespace corvanta::host
