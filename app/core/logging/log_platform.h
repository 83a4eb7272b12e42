#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/logging/app_logger.h"

// The few OS calls the log needs, one implementation per platform.
namespace corvanta::logplatform {

std::optional<std::string> readEnvironment(const char* name);
std::filesystem::path defaultBase(const EnvironmentLookup& env);
// Creates the folder with its missing parents. On Linux the folders it
// creates, and the last two levels (Corvanta/logs) in any case, are made
// accessible to the user alone: the log names the executable and the
// requests the user makes.
void createPrivateFolder(const std::filesystem::path& folder);
// Opens, appends, flushes and closes; throws std::system_error on failure. A
// new file is readable by the user alone on Linux.
void appendToFile(const std::filesystem::path& file, const std::string& data);
std::string platformName();
std::string osVersion();
std::string executablePath();
int64_t processId();
void writeConsole(const std::string& text);

}  // namespace corvanta::logplatform
