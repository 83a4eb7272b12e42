/*
 * Keeps accounts, devices, sessions and link tokens in maps that refer to each other by id, and
 * converts them to and from a JSON snapshot. A token leads through its hash to a device id and
 * from there to the device, which names its account. EraseAccount follows these links to remove
 * everything that belongs to one account. ToJson and Load must agree on member names, because Load
 * requires nearly all that ToJson writes. No method here takes the mutex.
 */
#include "model.h"

#include "crypto.h"
#include "state_dir.h"

namespace corvanta::devserver {
namespace {

// Fractions of a second are dropped, so a time read back from a snapshot can differ slightly from
// the one saved.
std::int64_t ToUnix(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TimePoint FromUnix(std::int64_t s) { return TimePoint(std::chrono::seconds(s)); }

// Writes just the settings that are present. One that is present but null is written as null,
// which keeps "none" distinct from "not set here".
Json SettingsToJson(const AccountSettings& s) {
  Json out = Json::object();
  if (s.access_notice) out["access_notice"] = *s.access_notice;
  if (s.app_update) out["app_update"] = *s.app_update;
  if (s.access_mode) out["access_mode"] = *s.access_mode;
  if (s.access_expires_at) out["access_expires_at"] = *s.access_expires_at;
  return out;
}

AccountSettings SettingsFromJson(const Json& j) {
  AccountSettings s;
  // Tests for the key and not for its value, so a stored null comes back as a set value. An absent
  // key leaves the optional empty.
  if (j.contains("access_notice")) s.access_notice = j["access_notice"];
  if (j.contains("app_update")) s.app_update = j["app_update"];
  if (j.contains("access_mode")) s.access_mode = j["access_mode"];
  if (j.contains("access_expires_at")) s.access_expires_at = j["access_expires_at"];
  return s;
}

}  // namespace

// The pointer refers to the map's own entry. Adding other accounts leaves it valid; erasing this
// one, Reset or Load does not.
Account* Model::FindAccount(const std::string& id) {
  auto it = accounts.find(id);
  return it == accounts.end() ? nullptr : &it->second;
}

Device* Model::FindDevice(const std::string& stable_device_id) {
  auto it = devices.find(stable_device_id);
  return it == devices.end() ? nullptr : &it->second;
}

// Hashes the token before the lookup, as sessions holds no plain tokens. The device's blocked flag
// is not looked at, so callers that care must test it themselves. A session whose device is gone
// also gives null.
Device* Model::DeviceForToken(const std::string& token) {
  if (token.empty()) return nullptr;
  auto it = sessions.find(Sha256Hex(token));
  return it == sessions.end() ? nullptr : FindDevice(it->second);
}

// The member pointer lets one function serve all the settings, as in Setting(account,
// &AccountSettings::app_update). An account's own null hides a default that has a value, because
// the optional is tested and not the JSON inside it.
Json Model::Setting(const Account& account, std::optional<Json> AccountSettings::*member) const {
  if (const auto& own = account.settings.*member) return *own;
  if (const auto& all = defaults.*member) return *all;
  return nullptr;
}

std::vector<Device> Model::EraseAccount(const std::string& id) {
  std::vector<Device> erased;
  auto it = accounts.find(id);
  if (it == accounts.end()) return erased;
  for (const auto& stable_id : it->second.devices) {
    if (auto d = devices.find(stable_id); d != devices.end()) {
      // Copied before the erase, since the caller needs the keys and address after the entry is
      // gone.
      erased.push_back(d->second);
      devices.erase(d);
    }
    // Runs even when the device entry is missing, so no session is left pointing at that id.
    std::erase_if(sessions, [&](const auto& s) { return s.second == stable_id; });
  }
  std::erase_if(link_tokens, [&](const auto& l) { return l.second.account_id == id; });
  // The account goes last: the loop above reads its device set, and id may be a reference to the
  // account's own string.
  accounts.erase(it);  // support requests live in the account and go with it
  return erased;
}

Json Model::ToJson() const {
  Json out;
  out["version"] = 1;
  // Created even when there are no accounts, because Load throws on a missing member. The other
  // collections follow the same rule.
  out["accounts"] = Json::array();
  for (const auto& [id, a] : accounts) {
    Json times = Json::array();
    for (auto t : a.support_requests) times.push_back(ToUnix(t));
    out["accounts"].push_back({{"id", id},
                               {"devices", a.devices},
                               {"support_requests", times},
                               {"settings", SettingsToJson(a.settings)}});
  }
  out["devices"] = Json::array();
  for (const auto& [id, d] : devices) {
    // The device description is a request body: it stays in memory and is
    // not written to the snapshot.
    out["devices"].push_back({{"stable_device_id", id},
                              {"account_id", d.account_id},
                              {"wg_private_key", d.wg_private_key},
                              {"wg_public_key", d.wg_public_key},
                              {"address", d.address},
                              {"blocked", d.blocked}});
  }
  out["sessions"] = sessions;
  out["link_tokens"] = Json::object();
  for (const auto& [hash, l] : link_tokens) {
    out["link_tokens"][hash] = {{"account_id", l.account_id}, {"expires_at", ToUnix(l.expires_at)}};
  }
  out["defaults"] = SettingsToJson(defaults);
  // Null stands for no limit being set, and Load turns it back into an empty optional.
  out["max_devices"] = max_devices ? Json(*max_devices) : Json(nullptr);
  return out;
}

void Model::Reset() {
  accounts.clear();
  devices.clear();
  sessions.clear();
  link_tokens.clear();
  defaults = {};
  max_devices.reset();
}

// Replaces the whole contents. A missing member or a wrong type throws, and by then Reset has
// already dropped the old data.
void Model::Load(const Json& j) {
  Reset();
  for (const auto& a : j.at("accounts")) {
    Account account;
    account.id = a.at("id").get<std::string>();
    account.devices = a.at("devices").get<std::set<std::string>>();
    for (const auto& t : a.at("support_requests")) {
      account.support_requests.push_back(FromUnix(t.get<std::int64_t>()));
    }
    account.settings = SettingsFromJson(a.at("settings"));
    // The key is copied into the map before the move takes the account's strings. If an id appears
    // twice, the later entry wins.
    accounts[account.id] = std::move(account);
  }
  for (const auto& d : j.at("devices")) {
    Device device;
    device.stable_device_id = d.at("stable_device_id").get<std::string>();
    device.account_id = d.at("account_id").get<std::string>();
    device.wg_private_key = d.at("wg_private_key").get<std::string>();
    device.wg_public_key = d.at("wg_public_key").get<std::string>();
    device.address = d.at("address").get<std::string>();
    device.blocked = d.at("blocked").get<bool>();
    devices[device.stable_device_id] = std::move(device);
  }
  sessions = j.at("sessions").get<std::map<std::string, std::string>>();
  for (const auto& [hash, l] : j.at("link_tokens").items()) {
    link_tokens[hash] = {l.at("account_id").get<std::string>(),
                         FromUnix(l.at("expires_at").get<std::int64_t>())};
  }
  defaults = SettingsFromJson(j.at("defaults"));
  const auto& max = j.at("max_devices");
  max_devices = max.is_null() ? std::nullopt : std::optional(max.get<std::int64_t>());
}

// Writes the complete model each time, so the caller must hold the mutex while ToJson reads it.
void Model::Persist() const {
  // The snapshot holds the devices' WireGuard private keys: owner-only.
  if (snapshot_file) WriteFileAtomically(*snapshot_file, ToJson().dump(1), 0600);
}

}  // namespace corvanta::devserver
