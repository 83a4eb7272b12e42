#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clock.h"

namespace corvanta::devserver {

using Json = nlohmann::ordered_json;

// One device known to the service. Accounts are anonymous and bound to
// devices, so the stable device id is the device's key.
struct Device {
  std::string stable_device_id;
  std::string account_id;
  Json metadata;  // the last payload the device sent
  std::string wg_private_key;
  std::string wg_public_key;
  std::string address;  // tunnel address from the lab pool
  bool blocked = false;
};

// What the control interface can set for every account (the defaults) or for
// one. A null Json means "none"; an empty optional means "not set here".
struct AccountSettings {
  std::optional<Json> access_notice;
  std::optional<Json> app_update;
  std::optional<Json> access_mode;
  std::optional<Json> access_expires_at;
};

struct Account {
  std::string id;  // the public identifier, answered as "device_id"
  std::set<std::string> devices;
  std::vector<TimePoint> support_requests;
  AccountSettings settings;
};

struct LinkToken {
  std::string account_id;
  TimePoint expires_at;
};

// The service's data. Not thread-safe by itself: every user holds `mutex`.
struct Model {
  std::mutex mutex;

  std::map<std::string, Account> accounts;
  std::map<std::string, Device> devices;
  // Sessions are keyed by the token's SHA-256, so neither memory dumps nor the
  // snapshot hold a usable token.
  std::map<std::string, std::string> sessions;   // token hash -> stable device id
  std::map<std::string, LinkToken> link_tokens;  // token hash -> link
  AccountSettings defaults;
  std::optional<std::int64_t> max_devices;

  std::optional<std::filesystem::path> snapshot_file;

  Account* FindAccount(const std::string& id);
  Device* FindDevice(const std::string& stable_device_id);
  // The device a bearer token belongs to; nothing for unknown or revoked ones.
  Device* DeviceForToken(const std::string& token);

  // The account-level setting when set, else the default.
  Json Setting(const Account& account, std::optional<Json> AccountSettings::*member) const;

  // Erases the account with its devices, sessions, link tokens and support
  // requests; gives the erased devices so their peers can be dropped.
  std::vector<Device> EraseAccount(const std::string& id);

  // Forgets everything but the snapshot location.
  void Reset();
  // Writes the snapshot when one is configured. Throws std::runtime_error.
  void Persist() const;
  void Load(const Json& snapshot);
  Json ToJson() const;
};

}  // namespace corvanta::devserver
