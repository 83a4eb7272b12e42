#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/future.h"
#include "app/core/logging/app_logger.h"

namespace corvanta {

// The per-user key-value store for texts and bools: one JSON object in one
// file. Reads come from memory; every change rewrites the whole file
// atomically (a temporary file in the same folder, flushed to disk, then
// renamed over the old one), so a crash at any moment leaves either the old
// or the new file. Values of other types found in the file are kept as they
// are. Runs on the UI thread.
class PreferencesStore {
 public:
  // Loads the file, or starts empty when there is none. A file that does not
  // parse as a JSON object is renamed aside (kept, never deleted), logged,
  // and the store starts empty. A file that exists but cannot be read (a
  // lock, the rights, a folder in its place) is left untouched and logged;
  // the store starts empty and every change fails for the rest of the run,
  // so the file is never overwritten. Temporary files of killed writers are
  // removed. Fails only when the folder cannot be made.
  static async::Future<std::shared_ptr<PreferencesStore>> load(std::filesystem::path file);
  // Windows: %APPDATA%\Corvanta\preferences.json (else LOCALAPPDATA);
  // Linux: $XDG_CONFIG_HOME/Corvanta/preferences.json (else ~/.config).
  static std::filesystem::path defaultPath(const EnvironmentLookup& env = processEnvironment());

  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  bool containsKey(std::string_view key) const;

  // Each finishes once the file holds the change; on a failed write it fails
  // and the store keeps its previous value.
  async::Future<void> setString(std::string key, std::string value);
  async::Future<void> setBool(std::string key, bool value);
  async::Future<void> remove(std::string key);

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PreferencesStore(std::filesystem::path path) : path_(std::move(path)) {}
  async::Future<void> change(const std::string& key, std::optional<nlohmann::json> value);

  std::filesystem::path path_;
  nlohmann::json values_ = nlohmann::json::object();
  // Why the file could not be read at load; set, every change fails.
  std::optional<std::string> unreadable_;
};

// Writes data to path atomically: temporary file beside it, flush, rename.
// Throws std::system_error on failure (the old file is then untouched).
void writeFileAtomically(const std::filesystem::path& path, const std::string& data);

}  // namespace corvanta
