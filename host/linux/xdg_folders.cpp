/*
 * Finds the user's XDG base folders from the environment and creates the program's own folder
 * beneath one of them.
 */
#include "xdg_folders.h"

#include <sys/stat.h>

#include <cstdlib>

namespace corvanta::host {
namespace {

std::string BaseFolder(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  // A relative or empty value is passed over, as a path must start with a slash.
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/" + fallback_under_home;
  return {};
}

void MakeFolders(const std::string& path) {
  // The search starts at 1 to skip the root. For /a/b/Corvanta the loop makes /a and /a/b, and the
  // last call makes the folder itself; mkdir on an existing folder just fails, which is harmless.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

}  // namespace

std::string XdgStateHome() { return BaseFolder("XDG_STATE_HOME", ".local/state"); }
std::string XdgDataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }
std::string XdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::string CorvantaFolder(const std::string& base, const std::string& sub) {
  if (base.empty()) return {};
  std::string folder = base + "/Corvanta";
  if (!sub.empty()) folder += "/" + sub;
  MakeFolders(folder);
  return folder;
}

}  // namespace corvanta::host
