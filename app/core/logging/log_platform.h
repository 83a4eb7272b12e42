#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/logging/app_logger.h"

// The log's own OS calls, one implementation per platform; folders, files and
// the environment come from the OS seam (corvanta/os).
namespace corvanta::logplatform {

// Where the log goes when neither APPDATA nor LOCALAPPDATA names a folder:
// the XDG state folder on Linux, the temporary folder on Windows.
std::filesystem::path defaultBase(const EnvironmentLookup& env);
std::string platformName();
std::string osVersion();
std::string executablePath();
int64_t processId();
void writeConsole(const std::string& text);

}  // namespace corvanta::logplatform
