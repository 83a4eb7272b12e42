/*
 * Supplies the log's default folder, system facts and console output on Linux. Failed lookups of
 * the version or the executable give a substitute text, but having no folder is an exception.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "app/core/logging/log_platform.h"
#include "corvanta/os/user_folders.h"

namespace corvanta::logplatform {
namespace fs = std::filesystem;

fs::path defaultBase(const EnvironmentLookup& env) {
  if (auto state = os::XdgBaseFolder(os::XdgBase::kState, env)) return *state;
  // AppLogger::initialize() catches this, reports it on the console and goes on without a file.
  throw std::runtime_error("no home folder for the log");
}

std::string platformName() { return "linux"; }

std::string osVersion() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release + " " + u.version;
}

std::string executablePath() {
  std::error_code ec;
  // The error_code form keeps an unreadable link from throwing.
  auto path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

int64_t processId() { return static_cast<int64_t>(::getpid()); }

void writeConsole(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace corvanta::logplatform
