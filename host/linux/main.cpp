#include <QApplication>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

#include "corvanta/engine/qt_view_controller.h"

int main(int argc, char** argv) {
  QApplication qt_app(argc, argv);

  corvanta::engine::EngineProject project;
  project.assets_path = "data/assets";
  project.icu_data_path = "data/icudtl.dat";
  project.app_module_path = "data/libapp.so";
  for (int i = 1; i < argc; ++i) project.entrypoint_arguments.emplace_back(argv[i]);

  auto view = std::make_unique<corvanta::engine::QtViewController>(390, 844, project);
  if (!view->valid()) {
    std::fprintf(stderr, "Corvanta: %s\n", qPrintable(view->error()));
    return 1;
  }
  QQuickWindow* window = view->window();
  window->setTitle(QStringLiteral("Corvanta"));
  // The first frame is drawn into a transparent window; it becomes opaque
  // once that frame is on screen, so the user never sees an empty window.
  window->setOpacity(0.0);
  view->SetNextFrameCallback([window] { window->setOpacity(1.0); });
  window->show();
  int rc = qt_app.exec();
  view.reset();
  return rc;
}
