// A stand-in application module for the host tests: it starts, colours the
// window so a frame has something to show, and lets the test reach the
// application end of the messenger.
#include <QColor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdlib>
#include <fstream>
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
  // For a test that runs the program with this module: what arrived, and
  // whether any of it acted on Qt.
  if (const char* file = std::getenv("CORVANTA_TEST_ARGUMENTS_FILE")) {
    std::ofstream out(file);
    for (const auto& argument : g_arguments) out << argument << "\n";
    out << "platform=" << QGuiApplication::platformName().toStdString() << "\n";
    out << "rightToLeft=" << (QGuiApplication::layoutDirection() == Qt::RightToLeft) << "\n";
  }
  return 0;
}

CORVANTA_APP_EXPORT corvanta::engine::BinaryMessenger* corvanta_test_app_messenger() {
  return g_messenger;
}

CORVANTA_APP_EXPORT const std::vector<std::string>* corvanta_test_app_arguments() {
  return &g_arguments;
}
