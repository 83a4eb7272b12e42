#pragma once

#include <filesystem>
#include <string>

#include "app/core/logging/app_logger.h"

// File operations for per-user private data, one implementation per platform.
namespace corvanta::privatefiles {

// Linux: $XDG_CONFIG_HOME when absolute, else $HOME/.config. Windows:
// APPDATA, else LOCALAPPDATA.
std::filesystem::path userConfigFolder(const EnvironmentLookup& env);
// Creates the folder and missing parents; on Linux the folder itself is made
// accessible to the user alone.
void createPrivateFolder(const std::filesystem::path& folder);
// Temporary file in the same folder (user-only on Linux), data written and
// flushed to disk, then renamed over path, and the folder entry flushed.
void writeAtomically(const std::filesystem::path& path, const std::string& data);
// The suffix of writeAtomically's temporary file: ".tmp-" + the process id.
std::string temporarySuffix();
// True when pid names a running process other than this one (a writer whose
// temporary file must be left alone).
bool otherProcessRunning(long pid);

}  // namespace corvanta::privatefiles
