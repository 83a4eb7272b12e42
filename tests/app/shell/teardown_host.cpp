// Stands in for the host program in the teardown test: runs the engine with
// the module named on the command line, takes the module's plug-in calls and
// never answers them, and once the module's request to the stand-in has
// started, destroys the engine with the calls' replies still queued. It then
// keeps the event loop running until standard input ends, so the request
// finishes after the module is gone, and exits with code 0. Prints
// "torn down" when the engine is gone.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/qt_view_controller.h"

namespace {

bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvanta::engine;
  if (argc != 3) {
    std::fprintf(stderr, "usage: teardown_host MODULE APP_LOG\n");
    return 2;
  }
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);

  EngineProject project;
  project.app_module_path = argv[1];
  auto view = std::make_unique<QtViewController>(390, 844, project);
  if (!view->valid()) {
    std::fprintf(stderr, "engine: %s\n", qPrintable(view->error()));
    return 3;
  }
  // The plug-ins take every call and answer none while the engine runs.
  std::vector<BinaryResponder> held;
  for (const char* channel : {"corvanta/window_manager", "corvanta/screen_info"}) {
    view->messenger()->SetMessageHandler(channel,
                                         [&held](std::vector<uint8_t>, BinaryResponder respond) {
                                           held.push_back(std::move(respond));
                                         });
  }
  const QString app_log = QString::fromLocal8Bit(argv[2]);
  auto request_started = [&] {
    QFile log(app_log);
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("\"tag\":\"api_request\"");
  };
  if (!SpinUntil([&] { return !held.empty() && request_started(); }, 60000)) {
    std::fprintf(stderr, "the module made no plug-in call or no request\n");
    return 4;
  }

  // Answered now, so the replies sit in the engine's queue, which the
  // engine discards as it shuts down, after the module is gone.
  held.clear();
  view.reset();
  std::printf("torn down\n");
  std::fflush(stdout);

  bool input_ended = false;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[64];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input_ended = true;
      input.setEnabled(false);
    }
  });
  SpinUntil([&] { return input_ended; }, 120000);
  // The stand-in has answered; let the answer arrive at the dead module.
  SpinUntil([] { return false; }, 1500);
  return 0;
}
