#include "run_linux_host.h"

#include <QApplication>
#include <memory>

#include "corvanta/engine/qt_view_controller.h"
#include "corvanta/host/host_plugins.h"
#include "linux_command_runner.h"
#include "linux_host.h"
#include "linux_identity_platform.h"
#include "linux_native_log.h"

namespace corvanta::host {

int RunLinuxHost(int argc, char** argv, const LinuxHostHooks& hooks) {
  // QApplication, not QGuiApplication: the tray icon is a widget. It sees
  // the program path alone: the program has no options of its own, and Qt's
  // (-reverse, -platform, -qwindowtitle, ...) must neither act nor be taken
  // out of what the app receives.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication qt_app(qt_argc, qt_argv);
  // Hiding the only window must not end the program; Exit in the tray does.
  QApplication::setQuitOnLastWindowClosed(false);

  LinuxNativeLog log;
  LinuxIdentityPlatform identity_platform;
  DeviceIdentity identity(identity_platform, kLinuxIdentityLabels);
  LinuxCommandRunner runner(log);
  LinuxVpnDisconnector disconnector(runner);

  engine::EngineProject project;
  project.assets_path = "data/assets";
  project.icu_data_path = "data/icudtl.dat";
  project.app_module_path = "data/libapp.so";
  // Everything after the program path goes to the app, unchanged.
  for (int i = 1; i < argc; ++i) project.entrypoint_arguments.emplace_back(argv[i]);

  LinuxHostDependencies dependencies;
  dependencies.create_view_controller = [&hooks](int width, int height,
                                                 const engine::EngineProject& p) {
    auto view = std::make_unique<engine::QtViewController>(width, height, p);
    if (hooks.on_view) hooks.on_view(*view);
    return std::unique_ptr<engine::ViewController>(std::move(view));
  };
  const std::span<const PluginEntry> plugins =
      hooks.plugins.empty() ? std::span<const PluginEntry>(kHostPlugins) : hooks.plugins;
  dependencies.register_plugins = [plugins](engine::ViewController& view) {
    RegisterPlugins(view, plugins);
  };
  dependencies.log = &log;
  dependencies.identity = &identity;
  dependencies.disconnector = &disconnector;

  auto linux_host = std::make_unique<LinuxHost>(std::move(project), std::move(dependencies));
  if (!linux_host->Start()) return 1;
  int rc = qt_app.exec();
  linux_host.reset();
  return rc;
}

}  // namespace corvanta::host
