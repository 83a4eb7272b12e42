/*
 * Starts the host process and runs it to its end. wWinMain builds the log, identity and
 * disconnector, hands them to a HostWindow along with the engine factory and plug-in registration,
 * then pumps this thread's messages until the quit message. If the window cannot be created, it
 * returns a failure code without pumping.
 */
#include <io.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "command_line.h"
#include "corvanta/host/host_plugins.h"
#include "engine_factory.h"
#include "hidden_command_runner.h"
#include "host_window.h"
#include "native_log_win.h"
#include "win32_identity_platform.h"

namespace {

// A GUI program has no console; under a debugger it gets one so its output
// shows. Failures here are ignored: output is a convenience.
void AttachConsoleIfWanted() {
  // Goes on only with a newly allocated console: an attached parent console, no debugger or a
  // failed allocation each end it here.
  if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent() || !AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  using namespace corvanta::host;
  AttachConsoleIfWanted();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // HostDependencies keeps plain pointers to these locals, so they are declared before the window
  // and destroyed after it.
  Win32NativeLog log;
  Win32IdentityPlatform identity_platform;
  DeviceIdentity identity(identity_platform, kWindowsIdentityLabels);
  Win32CommandRunner runner(log);
  CommandSequenceDisconnector disconnector(runner, WindowsDisconnectCommands());

  HostDependencies dependencies;
  dependencies.create_view_controller = DefaultViewControllerFactory();
  dependencies.register_plugins = [](corvanta::engine::ViewController& view) {
    RegisterPlugins(view, kHostPlugins);
  };
  dependencies.log = &log;
  dependencies.identity = &identity;
  dependencies.disconnector = &disconnector;

  HostWindow window(MakeEngineProject("data", GetCommandLineArguments(GetCommandLineW())),
                    std::move(dependencies));
  if (!window.Create(L"Corvanta", {10, 10}, {1280, 720})) {
    window.Destroy();
    return EXIT_FAILURE;
  }
  window.SetQuitOnClose(true);

  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  return EXIT_SUCCESS;
}
