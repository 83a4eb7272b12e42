/*
 * Finds the user's home folder and XDG base folders, reading variables through the lookup passed
 * in. Missing or relative values are passed over: an XDG folder then falls back to a path below
 * the home folder, and the home folder to the password database.
 */
#include "corvanta/os/user_folders.h"

#include <pwd.h>
#include <unistd.h>

namespace corvanta::os {
namespace fs = std::filesystem;

std::optional<fs::path> HomeFolder(const EnvironmentLookup& env) {
  if (auto home = env("HOME"); home && fs::path(*home).is_absolute()) return fs::path(*home);
  // getpwuid returns null for a user id without an entry.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return fs::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> XdgBaseFolder(XdgBase base, const EnvironmentLookup& env) {
  const char* variable = nullptr;
  fs::path fallback;
  switch (base) {
    case XdgBase::kState:
      variable = "XDG_STATE_HOME", fallback = fs::path(".local") / "state";
      break;
    case XdgBase::kData:
      variable = "XDG_DATA_HOME", fallback = fs::path(".local") / "share";
      break;
    case XdgBase::kConfig:
      variable = "XDG_CONFIG_HOME", fallback = ".config";
      break;
  }
  if (auto value = env(variable); value && fs::path(*value).is_absolute()) return fs::path(*value);
  // With XDG_STATE_HOME unset and HOME=/home/user, kState gives /home/user/.local/state.
  if (auto home = HomeFolder(env)) return *home / fallback;
  return std::nullopt;
}

}  // namespace corvanta::os
