#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/future.h"
#include "app/core/logging/json_text.h"
#include "corvanta/os/environment.h"

namespace corvanta {

// Reads one environment variable; nothing when it is not set.
using EnvironmentLookup = os::EnvironmentLookup;

// The log folder: APPDATA, else LOCALAPPDATA; a value that is empty after
// trimming white space falls back to the platform's default base (on Linux
// the user's XDG state folder, on Windows the temporary folder). The result
// ends in Corvanta/logs with the platform's separator.
std::filesystem::path resolveLogFolder(const EnvironmentLookup& env);
// Linux: $XDG_STATE_HOME when it is absolute, else $HOME/.local/state.
std::filesystem::path defaultLogBase(const EnvironmentLookup& env);
EnvironmentLookup processEnvironment();

// The application module's one diagnostic log: JSON lines appended to
// corvanta.log, each echoed in readable form on the debug console. Static,
// one per process. Nothing here ever throws towards its caller; a line that
// cannot be built or written is dropped with a console message.
class AppLogger {
 public:
  AppLogger() = delete;

  // Works out the folder, creates it and writes the session-start line. Only
  // the first call does anything, even when it failed.
  static async::Future<void> initialize();

  // The log file, or nothing while there is none.
  static std::optional<std::string> logPath();

  static void log(std::string_view tag, std::string_view message, const LogExtra& extra = {});

  // Logs message "ERROR" with extra plus "error" (and "stack" when given):
  // caller keys keep their places, new keys go last, a caller "error" or
  // "stack" is overwritten in place.
  static void error(std::string_view tag, std::string_view errorText,
                    std::optional<std::string> stack = std::nullopt, const LogExtra& extra = {});
  static void error(std::string_view tag, const std::exception& error,
                    std::optional<std::string> stack = std::nullopt, const LogExtra& extra = {});
  static void error(std::string_view tag, std::exception_ptr error,
                    std::optional<std::string> stack = std::nullopt, const LogExtra& extra = {});

  // Test seams: where console text goes, where the time comes from, and a way
  // back to the not-initialised state.
  struct Testing {
    static void setConsole(std::function<void(const std::string&)> console);
    static void setNow(std::function<std::chrono::system_clock::time_point()> now);
    static void setEnvironment(EnvironmentLookup env);
    static void reset();
  };
};

// A path as UTF-8 text on every platform.
std::string pathToUtf8(const std::filesystem::path& path);

// The text an error gives of itself (what() for standard exceptions).
std::string describeError(std::exception_ptr error);

}  // namespace corvanta
