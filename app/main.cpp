/*
 * Exported entry point; hands the context to startAppModule and returns its result.
 */
#include "app/app_runtime.h"
#include "corvanta/engine/app_module.h"

CORVANTA_APP_EXPORT int corvanta_app_main(corvanta::engine::AppContext* context) {
  return corvanta::startAppModule(context);
}
