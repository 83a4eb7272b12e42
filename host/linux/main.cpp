#include <QApplication>
#include <memory>

#include "corvanta/engine/qt_view_controller.h"
#include "corvanta/host/host_plugins.h"
#include "linux_command_runner.h"
#include "linux_host.h"
#include "linux_identity_platform.h"
#include "linux_native_log.h"

int main(int argc, char** argv) {
  using namespace corvanta;
  // QApplication, not QGuiApplication: the tray icon is a widget. It sees
  // the program path alone: the program has no options of its own, and Qt's
  // (-reverse, -platform, -qwindowtitle, ...) must neither act nor be taken
  // out of what the app receives.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication qt_app(qt_argc, qt_argv);
  // Hiding the only window must not end the program; Exit in the tray does.
  QApplication::setQuitOnLastWindowClosed(false);

  host::LinuxNativeLog log;
  host::LinuxIdentityPlatform identity_platform;
  host::DeviceIdentity identity(identity_platform, host::kLinuxIdentityLabels);
  host::LinuxCommandRunner runner(log);
  host::LinuxVpnDisconnector disconnector(runner);

  engine::EngineProject project;
  project.assets_path = "data/assets";
  project.icu_data_path = "data/icudtl.dat";
  project.app_module_path = "data/libapp.so";
  // Everything after the program path goes to the app, unchanged.
  for (int i = 1; i < argc; ++i) project.entrypoint_arguments.emplace_back(argv[i]);

  host::LinuxHostDependencies dependencies;
  dependencies.create_view_controller = [](int width, int height, const engine::EngineProject& p) {
    return std::unique_ptr<engine::ViewController>(
        std::make_unique<engine::QtViewController>(width, height, p));
  };
  dependencies.register_plugins = [](engine::ViewController& view) {
    host::RegisterPlugins(view, host::kHostPlugins);
  };
  dependencies.log = &log;
  dependencies.identity = &identity;
  dependencies.disconnector = &disconnector;

  auto linux_host = std::make_unique<host::LinuxHost>(std::move(project), std::move(dependencies));
  if (!linux_host->Start()) return 1;
  int rc = qt_app.exec();
  linux_host.reset();
  return rc;
}
