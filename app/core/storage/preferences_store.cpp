/*
 * Keeps the preferences in memory as one JSON object and mirrors each change to disk. load()
 * prepares the folder, clears leftovers, then reads and parses the file; setters and remove() all
 * go through change(), which writes first and updates memory afterwards. The work is done
 * synchronously, so the returned futures are already finished, with a value or an error.
 */
#include "app/core/storage/preferences_store.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/core/logging/json_text.h"
#include "corvanta/os/private_files.h"
#include "corvanta/os/user_folders.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

// The file's text; nothing with no error when it does not exist, nothing with
// the error when it exists but cannot be read. Only "does not exist" means
// there is no file: anything else may be a file full of preferences that a
// lock, the rights or the disk keeps from us today.
std::optional<std::string> readWholeFile(const fs::path& path, std::error_code& error) {
  error.clear();
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Tested before ec, because a missing file may set ec as well, and that must not count as a read
  // error.
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (ec) {
    error = ec;
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    error = std::make_error_code(fs::is_directory(status) ? std::errc::is_a_directory
                                                          : std::errc::invalid_argument);
    return std::nullopt;
  }
  // Cleared so that an old errno is not taken for this failure. If opening leaves it at 0, EACCES
  // stands in, so the caller still sees an error.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::error_code(errno != 0 ? errno : EACCES, std::generic_category());
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = std::make_error_code(std::errc::io_error);
    return std::nullopt;
  }
  return text;
}

// Temporary files of writers that were killed before their rename: they may
// hold the token. A live writer's (another running instance) is left alone.
void removeStaleTemporaryFiles(const fs::path& file) {
  // For preferences.json the prefix is "preferences.json.tmp-"; what follows it is read as the
  // writer's process id.
  const std::string prefix = pathToUtf8(file.filename()) + ".tmp-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = pathToUtf8(entry.path().filename());
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string pid = name.substr(prefix.size());
    // Names that are not a plain number are left alone. Nine digits at most, 999999999, fit a
    // 32-bit long, so std::stol cannot overflow.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
      continue;
    }
    if (os::OtherProcessRunning(std::stol(pid))) continue;
    // A failed removal is only logged; loading goes on without it.
    std::error_code removed;
    fs::remove(entry.path(), removed);
    LogExtra extra{{"path", pathToUtf8(entry.path())}};
    if (removed) extra["removeError"] = removed.message();
    AppLogger::log("preferences", "Removed a stale temporary preferences file", extra);
  }
}

// preferences.json.corrupt-20250301T091542Z, with a counter if that exists.
fs::path asideName(const fs::path& path) {
  std::string stamp = formatLogTimestamp(std::chrono::system_clock::now());
  std::string compact;
  // The first 19 characters cover a form like 2025-03-01T09:15:42; without dashes and colons that
  // is 20250301T091542, with no colon left for Windows to refuse in a file name.
  for (char c : stamp.substr(0, 19)) {
    if (c != '-' && c != ':') compact += c;
  }
  fs::path aside = path;
  aside += ".corrupt-" + compact + "Z";
  for (int n = 2; fs::exists(aside); ++n) {
    // Starts again from the plain path, so a second clash gives "Z-3" and not "Z-2-3".
    aside = path;
    aside += ".corrupt-" + compact + "Z-" + std::to_string(n);
  }
  return aside;
}

}  // namespace

fs::path PreferencesStore::defaultPath(const EnvironmentLookup& env) {
  auto base = os::UserConfigFolder(env);
  if (!base) throw std::runtime_error("no per-user folder for the preferences");
  return *base / "Corvanta" / "preferences.json";
}

async::Future<std::shared_ptr<PreferencesStore>> PreferencesStore::load(fs::path file) {
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  std::shared_ptr<PreferencesStore> store(new PreferencesStore(file));
  try {
    os::CreatePrivateFolder(file.parent_path());
    removeStaleTemporaryFiles(file);
    std::error_code readError;
    auto text = readWholeFile(file, readError);
    // Memory stays empty, and the reason stored here makes change() refuse every write.
    if (readError) {
      // Kept as it is: starting empty and writing would replace the token,
      // the consent and the install id with nothing.
      store->unreadable_ = readError.message();
      AppLogger::error(
          "preferences",
          "preferences file cannot be read; it is kept and not overwritten in this run",
          std::nullopt, {{"path", pathToUtf8(file)}, {"readError", readError.message()}});
    } else if (text) {
      // Bad JSON gives a discarded value instead of an exception. An empty file ends up there too
      // and is moved aside like any other broken one.
      auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
      if (!parsed.is_discarded() && parsed.is_object()) {
        store->values_ = std::move(parsed);
      } else {
        fs::path aside = asideName(file);
        std::error_code ec;
        fs::rename(file, aside, ec);
        LogExtra extra{{"path", pathToUtf8(file)}};
        if (ec) {
          extra["moveError"] = ec.message();
        } else {
          extra["movedTo"] = pathToUtf8(aside);
        }
        AppLogger::error("preferences", "preferences file is not a JSON object; starting empty",
                         std::nullopt, extra);
      }
    }
  } catch (...) {
    // Exceptions from the steps above, such as a folder that cannot be made, reach the caller
    // through the future.
    return async::Future<std::shared_ptr<PreferencesStore>>::FromError(std::current_exception());
  }
  return async::Future<std::shared_ptr<PreferencesStore>>::FromValue(std::move(store));
}

std::optional<std::string> PreferencesStore::getString(std::string_view key) const {
  auto it = values_.find(key);
  // The type is checked because get() would throw on a mismatch: a number stored under the key
  // reads as nothing here, though containsKey() says true.
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> PreferencesStore::getBool(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool PreferencesStore::containsKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

async::Future<void> PreferencesStore::setString(std::string key, std::string value) {
  return change(key, nlohmann::json(std::move(value)));
}

async::Future<void> PreferencesStore::setBool(std::string key, bool value) {
  return change(key, nlohmann::json(value));
}

async::Future<void> PreferencesStore::remove(std::string key) { return change(key, std::nullopt); }

async::Future<void> PreferencesStore::change(const std::string& key,
                                             std::optional<nlohmann::json> value) {
  if (unreadable_) {
    return async::Future<void>::FromError(std::make_exception_ptr(
        std::runtime_error("the preferences file could not be read at start (" + *unreadable_ +
                           ") and is not overwritten in this run")));
  }
  // The change is made on a copy, so a failed dump or write leaves values_ matching the file.
  // Values of other types are copied along and written back.
  nlohmann::json next = values_;
  if (value) {
    next[key] = std::move(*value);
  } else {
    // Erasing an absent key does nothing, but the file is still rewritten.
    next.erase(key);
  }
  try {
    // strict: a text that is not UTF-8 fails here instead of corrupting the file.
    std::string text = next.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
    writeFileAtomically(path_, text);
  } catch (...) {
    return async::Future<void>::FromError(std::current_exception());
  }
  // Reached only once the write has succeeded, so readers never see a value that the file did not
  // take.
  values_ = std::move(next);
  return async::Future<void>::FromValue();
}

void writeFileAtomically(const fs::path& path, const std::string& data) {
  os::WriteFileAtomically(path, data);
}

}  // namespace corvanta
