/*
 * Writes each log entry as one JSON line to a file and echoes it on a console, with the settings
 * kept in one process-wide state object. initialize() has to run before anything can reach the
 * file: until it has set the path, log() and error() only echo. Both hand their fields to
 * writeEntry(), which adds the time, serialises and appends, and reports a failure on the console.
 */
#include "app/core/logging/app_logger.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/core/logging/log_platform.h"
#include "corvanta/os/private_files.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// file stays empty until initialize() has created the folder, while attempted is set even when
// that fails. An empty console, now or env stands for the real console, clock or environment.
struct State {
  std::optional<fs::path> file;
  bool attempted = false;
  std::function<void(const std::string&)> console;
  std::function<std::chrono::system_clock::time_point()> now;
  EnvironmentLookup env;
};

// Built on first use, so an entry logged during another file's static initialisation already finds
// it ready.
State& state() {
  static State s;
  return s;
}

void printConsole(const std::string& text) {
  auto& s = state();
  if (s.console) {
    s.console(text);
    return;
  }
  logplatform::writeConsole(text);
}

// The char8_t string makes the path constructor read the bytes as UTF-8; from plain char, Windows
// would take them in the active code page.
fs::path pathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string trim(std::string_view text) {
  const char* ws = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(ws);
  return std::string(text.substr(begin, end - begin + 1));
}

void writeEntry(std::string_view tag, std::string_view message, const LogExtra& extra) {
  auto& s = state();
  if (!s.file) return;
  try {
    auto now = s.now ? s.now() : std::chrono::system_clock::now();
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["ts"] = formatLogTimestamp(now);
    line["tag"] = std::string(tag);
    line["message"] = std::string(message);
    // Null and an empty object leave "extra" out of the line. An array, string or number throws,
    // and the handler below turns that into a console message, so the whole line is dropped.
    if (extra.is_object() && !extra.empty()) {
      line["extra"] = extra;
    } else if (!extra.is_null() && !extra.is_object()) {
      throw std::invalid_argument("extra must be a map of fields");
    }
    std::string text = toCompactJson(line);
    text += '\n';
    // The text is complete, line feed included, before the file is touched, so an entry that
    // cannot be serialised leaves no partial line behind.
    os::AppendToFile(*s.file, text);
  } catch (const std::exception& e) {
    printConsole(std::string("AppLogger write failed: ") + e.what());
  } catch (...) {
    printConsole("AppLogger write failed: unknown error");
  }
}

}  // namespace

EnvironmentLookup processEnvironment() { return os::ProcessEnvironment(); }

fs::path defaultLogBase(const EnvironmentLookup& env) { return logplatform::defaultBase(env); }

fs::path resolveLogFolder(const EnvironmentLookup& env) {
  std::optional<std::string> chosen = env("APPDATA");
  // LOCALAPPDATA counts only when APPDATA is not set at all. An APPDATA of blanks goes straight to
  // the default base, while " /data " is trimmed and gives /data/Corvanta/logs.
  if (!chosen) chosen = env("LOCALAPPDATA");
  std::string value = chosen ? trim(*chosen) : std::string();
  fs::path base = value.empty() ? defaultLogBase(env) : pathFromUtf8(value);
  return base / "Corvanta" / "logs";
}

async::Future<void> AppLogger::initialize() {
  auto& s = state();
  if (s.attempted) return async::Future<void>::FromValue();
  // Set before the work starts, so a failed first call is not retried and a later call adds no
  // second session-start line.
  s.attempted = true;
  try {
    fs::path folder = resolveLogFolder(s.env ? s.env : processEnvironment());
    // The log names the executable and the requests the user makes: on
    // Linux both Corvanta and Corvanta/logs are for the user alone.
    os::CreatePrivateFolder(folder, 2);
    // Reached only once the folder exists; an exception before this leaves file empty and later
    // entries on the console alone. If the append below fails, the path stays set and later
    // entries still try the file.
    s.file = folder / "corvanta.log";

    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    extra["platform"] = logplatform::platformName();
    extra["osVersion"] = logplatform::osVersion();
    extra["executable"] = logplatform::executablePath();
    extra["pid"] = logplatform::processId();
    auto now = s.now ? s.now() : std::chrono::system_clock::now();
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["ts"] = formatLogTimestamp(now);
    line["tag"] = "session_start";
    line["message"] = "Corvanta session started";
    line["extra"] = std::move(extra);
    os::AppendToFile(*s.file, toCompactJson(line) + "\n");
  } catch (const std::exception& e) {
    // No stack trace is available for a C++ exception; the line feed stays so
    // the message keeps its shape.
    printConsole(std::string("AppLogger initialize failed: ") + e.what() + "\n");
  }
  return async::Future<void>::FromValue();
}

std::optional<std::string> AppLogger::logPath() {
  auto& s = state();
  if (!s.file) return std::nullopt;
  return pathToUtf8(*s.file);
}

void AppLogger::log(std::string_view tag, std::string_view message, const LogExtra& extra) {
  try {
    std::string x;
    // Without extra fields x stays empty and the echo ends in a space, as in "[tag] message ".
    if (extra.is_object() && !extra.empty()) x = toConsoleText(extra);
    printConsole("[" + std::string(tag) + "] " + std::string(message) + " " + x);
  } catch (...) {
    // The console echo is best effort; the file line is what counts.
  }
  writeEntry(tag, message, extra);
}

void AppLogger::error(std::string_view tag, std::string_view errorText,
                      std::optional<std::string> stack, const LogExtra& extra) {
  // An extra that is not an object is swapped for an empty one, so a stray array or number loses
  // its own content but not the error entry.
  LogExtra fields = extra.is_object() ? extra : LogExtra::object();
  try {
    // operator[] on an ordered map keeps an existing key in its place.
    fields["error"] = std::string(errorText);
    if (stack) fields["stack"] = *stack;
    // Echoed after the fields are filled, so a console function that throws does not cost the file
    // entry its error text.
    printConsole("[" + std::string(tag) + "] ERROR: " + std::string(errorText) + "\n" +
                 stack.value_or(""));
  } catch (...) {
  }
  writeEntry(tag, "ERROR", fields);
}

void AppLogger::error(std::string_view tag, const std::exception& error,
                      std::optional<std::string> stack, const LogExtra& extra) {
  AppLogger::error(tag, std::string_view(error.what()), std::move(stack), extra);
}

void AppLogger::error(std::string_view tag, std::exception_ptr error,
                      std::optional<std::string> stack, const LogExtra& extra) {
  // The string from describeError() is a temporary that lives until this full expression ends, so
  // the view stays valid throughout the call.
  AppLogger::error(tag, std::string_view(describeError(error)), std::move(stack), extra);
}

std::string pathToUtf8(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An exception_ptr cannot be inspected directly, so the error is thrown again and matched by type.
// Text thrown as std::string or as a C string is returned as it stands, and an empty pointer gives
// "null".
std::string describeError(std::exception_ptr error) {
  if (!error) return "null";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown error";
  }
}

void AppLogger::Testing::setConsole(std::function<void(const std::string&)> console) {
  state().console = std::move(console);
}
void AppLogger::Testing::setNow(std::function<std::chrono::system_clock::time_point()> now) {
  state().now = std::move(now);
}
void AppLogger::Testing::setEnvironment(EnvironmentLookup env) { state().env = std::move(env); }
// Replaces the whole state, so the console, clock and environment set by a test are dropped too
// and have to be set again afterwards.
void AppLogger::Testing::reset() { state() = State{}; }

}  // namespace corvanta
