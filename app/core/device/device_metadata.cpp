/*
 * Works out one lasting id for the device and packs it with host and system facts into a payload
 * that can be turned into JSON. loadDeviceMetadataPayload drives the rest: it reads or creates the
 * install id, asks the host for its identity record, picks the stable id from the backup, the host
 * or the install id, then writes the choice back wherever the backup or the host disagrees. A
 * failed host call only leaves fields missing, so a load goes on without a host; the preferences
 * store and the facts must be non-null.
 */
#include "app/core/device/device_metadata.h"

#include <exception>
#include <vector>

#include "app/core/platform/device_client.h"
#include "app/core/storage/preferences_store.h"
#include "corvanta/channels/device.h"
#include "corvanta/engine/encodable_value.h"

namespace corvanta {

namespace dev = channels::device;

namespace {

// Trims white space from both ends and returns nothing for empty or blank text, so such a value
// counts as missing. For " a b ", begin is 1 and end is 3, so 3 - 1 + 1 = 3 characters are kept:
// "a b".
std::optional<std::string> normalized(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(kSpace);
  return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::string> normalizedStored(const std::optional<std::string>& text) {
  return text ? normalized(std::string_view(*text)) : std::nullopt;
}

// A member of the host's record in its text form: texts, integers and bools
// are taken; anything else (null, lists, maps) counts as missing.
std::optional<std::string> hostField(const engine::EncodableValue& record, std::string_view key) {
  const auto* map = record.GetIf<engine::EncodableMap>();
  if (!map) return std::nullopt;
  const engine::EncodableValue* v = engine::FindKey(*map, std::string(key));
  if (!v) return std::nullopt;
  if (const auto* s = v->GetIf<std::string>()) return normalized(std::string_view(*s));
  if (const auto* i = v->GetIf<int32_t>()) return std::to_string(*i);
  if (const auto* l = v->GetIf<int64_t>()) return std::to_string(*l);
  if (const auto* b = v->GetIf<bool>()) return std::string(*b ? "true" : "false");
  return std::nullopt;
}

struct HostIdentity {
  std::optional<std::string> id, fingerprint, source, integrity, name;
};

HostIdentity readHostIdentity(const engine::EncodableValue& record) {
  return {hostField(record, dev::kStableDeviceIdKey), hostField(record, dev::kDeviceFingerprintKey),
          hostField(record, dev::kSourceKey), hostField(record, dev::kIntegrityStatusKey),
          hostField(record, dev::kDeviceNameKey)};
}

struct StableIdentity {
  std::string id;
  std::string source;
};

StableIdentity resolveStableIdentity(const std::optional<std::string>& backup,
                                     const HostIdentity& host, const std::string& installId) {
  // Equal ids fall through, so the host's own source is reported. With backup A and host B the
  // result is A; a missing host id also compares as different, so the backup wins there too.
  if (backup && backup != host.id) {
    return {*backup, std::string(kStableIdSourcePreferencesBackup)};
  }
  if (host.id) return {*host.id, host.source.value_or(std::string(kStableIdSourceNative))};
  return {installId, std::string(kStableIdSourceInstallId)};
}

// The record the host answered, or null when the call failed in any way.
async::Future<engine::EncodableValue> hostIdentityRecord(std::shared_ptr<DeviceClient> device) {
  if (!device) co_return engine::EncodableValue();
  try {
    co_return co_await device->getDeviceIdentity();
  } catch (...) {
    // A null record is not a map, so hostField finds nothing in it and every identity field ends
    // up missing.
    co_return engine::EncodableValue();
  }
}

async::Future<void> tellHost(std::shared_ptr<DeviceClient> device, std::string id) {
  if (!device) co_return;
  try {
    (void)co_await device->setDeviceIdentity(std::move(id));
  } catch (...) {
    // The host keeps its own id; the next load tries again.
  }
}

}  // namespace

nlohmann::ordered_json DeviceMetadataPayload::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["device_fingerprint"] = fields_.deviceFingerprint;
  out["stable_device_id"] = fields_.stableDeviceId;
  out["stable_id_source"] = fields_.stableIdSource;
  out["device_integrity_status"] = fields_.deviceIntegrityStatus;
  out["platform"] = fields_.platform;
  out["os_version"] = fields_.osVersion;
  // Left out when absent or empty, as is the device name below; the other keys are always written.
  if (fields_.appVersion && !fields_.appVersion->empty()) out["app_version"] = *fields_.appVersion;
  out["locale"] = fields_.locale;
  if (fields_.deviceName && !fields_.deviceName->empty()) out["device_name"] = *fields_.deviceName;
  return out;
}

std::string DeviceMetadataPayload::sessionBindingKey() const {
  return fields_.platform + ":" + fields_.deviceFingerprint;
}

// Each byte gives its high four bits, then its low four, as upper-case digits: 0x3F becomes "3F",
// and 16 bytes make 32 characters.
std::string installIdFromBytes(const std::array<uint8_t, 16>& bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

// Only the first two parts between plus signs count, each trimmed: "1.2+34+5" gives "1.2+34",
// "1.2+ " gives "1.2", and "+34" gives nothing because its version part is blank.
std::optional<std::string> applicationVersionFromText(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::optional<std::string> version = normalized(pieces[0]);
  if (!version) return std::nullopt;
  std::optional<std::string> build =
      pieces.size() > 1 ? normalized(pieces[1]) : std::optional<std::string>();
  return build ? *version + "+" + *build : *version;
}

async::Future<DeviceMetadataPayload> loadDeviceMetadataPayload(
    std::shared_ptr<DeviceClient> device, std::shared_ptr<PreferencesStore> preferences,
    std::shared_ptr<const DeviceFacts> facts) {
  std::optional<std::string> installId =
      normalizedStored(preferences->getString(kDeviceInstallIdKey));
  // Runs when no id is stored or the stored one is blank. Later loads reuse the saved id, which
  // keeps the last-resort stable id the same between loads.
  if (!installId) {
    installId = installIdFromBytes(facts->secureRandomBytes());
    auto stored = preferences->setString(std::string(kDeviceInstallIdKey), *installId);
    co_await stored;
  }

  auto record = hostIdentityRecord(device);
  HostIdentity host = readHostIdentity(co_await record);
  std::optional<std::string> backup =
      normalizedStored(preferences->getString(kStableDeviceIdBackupKey));
  StableIdentity stable = resolveStableIdentity(backup, host, *installId);

  // The backup first: once it holds the id, a host that failed to take it
  // is corrected on the next load, since the backup wins.
  if (backup != stable.id) {
    auto stored = preferences->setString(std::string(kStableDeviceIdBackupKey), stable.id);
    co_await stored;
  }
  // Also true when the host gave no id; without a device client tellHost then returns at once.
  if (host.id != stable.id) {
    auto told = tellHost(device, stable.id);
    co_await told;
  }

  std::optional<std::string> appVersion;
  try {
    appVersion = applicationVersionFromText(facts->applicationVersionText());
  } catch (...) {
    // Sent without a version.
  }

  // Without a host fingerprint the stable id takes its place, so sessionBindingKey still tells
  // devices apart.
  co_return DeviceMetadataPayload(DeviceMetadataPayload::Fields{
      .deviceFingerprint = host.fingerprint.value_or(stable.id),
      .stableDeviceId = stable.id,
      .stableIdSource = stable.source,
      .deviceIntegrityStatus = host.integrity.value_or(std::string(kUnknownIntegrityStatus)),
      .platform = std::string(kDevicePlatform),
      .osVersion = facts->osVersion(),
      .appVersion = std::move(appVersion),
      .locale = facts->locale(),
      .deviceName = host.name ? host.name : normalized(std::string_view(facts->hostName())),
  });
}

}  // namespace corvanta
