#pragma once

#include <string>
#include <vector>

#include "corvanta/engine/view_controller.h"

namespace corvanta::host {

// The arguments after the program path, split by the system's standard rules
// and converted to UTF-8; an argument that is not valid UTF-16 becomes "".
std::vector<std::string> GetCommandLineArguments(const wchar_t* command_line);

// Where the engine finds its files, relative to the executable: data\assets,
// data\icudtl.dat and the application module data\app.dll.
engine::EngineProject MakeEngineProject(const std::string& data_folder,
                                        std::vector<std::string> arguments);

}  // namespace corvanta::host
