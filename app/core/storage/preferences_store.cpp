#include "app/core/storage/preferences_store.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/core/logging/json_text.h"
#include "corvanta/os/private_files.h"
#include "corvanta/os/user_folders.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// preferences.json.corrupt-20250301T091542Z, with a counter if that exists.
fs::path asideName(const fs::path& path) {
  std::string stamp = formatLogTimestamp(std::chrono::system_clock::now());
  std::string compact;
  for (char c : stamp.substr(0, 19)) {
    if (c != '-' && c != ':') compact += c;
  }
  fs::path aside = path;
  aside += ".corrupt-" + compact + "Z";
  for (int n = 2; fs::exists(aside); ++n) {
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
  std::shared_ptr<PreferencesStore> store(new PreferencesStore(file));
  try {
    os::CreatePrivateFolder(file.parent_path());
    if (auto text = readWholeFile(file)) {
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
    return async::Future<std::shared_ptr<PreferencesStore>>::FromError(std::current_exception());
  }
  return async::Future<std::shared_ptr<PreferencesStore>>::FromValue(std::move(store));
}

std::optional<std::string> PreferencesStore::getString(std::string_view key) const {
  auto it = values_.find(key);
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
  nlohmann::json next = values_;
  if (value) {
    next[key] = std::move(*value);
  } else {
    next.erase(key);
  }
  try {
    // strict: a text that is not UTF-8 fails here instead of corrupting the file.
    std::string text = next.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
    writeFileAtomically(path_, text);
  } catch (...) {
    return async::Future<void>::FromError(std::current_exception());
  }
  values_ = std::move(next);
  return async::Future<void>::FromValue();
}

void writeFileAtomically(const fs::path& path, const std::string& data) {
  os::WriteFileAtomically(path, data);
}

}  // namespace corvanta
