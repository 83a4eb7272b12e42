#include "command_line.h"

// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host {

std::vector<std::string> GetCommandLineArguments(const wchar_t* command_line) {
  int count = 0;
  os::UniqueLocalMemory memory(CommandLineToArgvW(command_line, &count));
  auto** argv = static_cast<wchar_t**>(memory.get());
  std::vector<std::string> arguments;
  if (!argv) return arguments;
  // The first element is the program path.
  for (int i = 1; i < count; ++i) {
    arguments.push_back(os::WideToUtf8(argv[i]).value_or(std::string()));
  }
  return arguments;
}

engine::EngineProject MakeEngineProject(const std::string& data_folder,
                                        std::vector<std::string> arguments) {
  engine::EngineProject project;
  project.assets_path = data_folder + "\\assets";
  project.icu_data_path = data_folder + "\\icudtl.dat";
  project.app_module_path = data_folder + "\\app.dll";
  project.entrypoint_arguments = std::move(arguments);
  return project;
}

}  // namespace corvanta::host
