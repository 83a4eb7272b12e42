// A stand-in application module for the host tests: it starts, colours the
// window so a frame has something to show, and lets the test reach the
// application end of the messenger.
#include <QColor>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "corvanta/engine/app_module.h"

namespace {
corvanta::engine::BinaryMessenger* g_messenger = nullptr;
std::vector<std::string> g_arguments;
}  // namespace

CORVANTA_APP_EXPORT int corvanta_app_main(corvanta::engine::AppContext* context) {
  if (context->version != corvanta::engine::kAppContextVersion) return 1;
  g_messenger = context->messenger;
  g_arguments = context->arguments;
  context->window->setColor(QColor(0x12, 0x16, 0x2B));
  return 0;
}

CORVANTA_APP_EXPORT corvanta::engine::BinaryMessenger* corvanta_test_app_messenger() {
  return g_messenger;
}

CORVANTA_APP_EXPORT const std::vector<std::string>* corvanta_test_app_arguments() {
  return &g_arguments;
}
