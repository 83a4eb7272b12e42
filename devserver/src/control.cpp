/*
 * Answers the control requests that tests use to steer the server and to see what it received.
 * Handle parses the body once, picks a branch by path and method, and either answers directly or
 * passes the body to a member function. Code here that reads or changes the model holds the
 * model's mutex throughout, and each change ends with Persist under that same lock. The journal
 * has a mutex of its own, and the clock is atomic.
 */
#include "control.h"

#include "crypto.h"

namespace corvanta::devserver {
namespace {

// Replies with a message alone, without the "error" code that ErrorReply puts into API answers.
ApiReply Problem(int status, const std::string& message) {
  return JsonReply(status, {{"message", message}});
}

// Maps a JSON key to the settings field it fills, so SetSettings can write any of them through one
// line. A new key has to be added both here and to a key list in Handle.
std::optional<std::optional<Json> AccountSettings::*> SettingMember(std::string_view key) {
  if (key == "access_notice") return &AccountSettings::access_notice;
  if (key == "app_update") return &AccountSettings::app_update;
  if (key == "access_mode") return &AccountSettings::access_mode;
  if (key == "access_expires_at") return &AccountSettings::access_expires_at;
  return std::nullopt;
}

}  // namespace

std::string JournalAuthorization(std::string_view value) {
  const auto space = value.find(' ');
  // A leading space leaves no scheme to keep, so such a value is hashed whole, space included.
  // "Bearer abc" keeps "Bearer" and hashes only "abc".
  if (space == std::string_view::npos || space == 0) return "sha256:" + Sha256Hex(value);
  return std::string(value.substr(0, space)) + " sha256:" + Sha256Hex(value.substr(space + 1));
}

void RequestJournal::Record(Json entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  while (entries_.size() > kLimit) entries_.pop_front();
}

// Returns a copy made under the lock, so the caller can serialise it while new requests are being
// recorded.
Json RequestJournal::All() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& e : entries_) out.push_back(e);
  return out;
}

void RequestJournal::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Keeps references only, so all four objects must outlive this one.
Control::Control(Model& model, Clock& clock, FaultQueue& faults, RequestJournal& journal)
    : model_(model), clock_(clock), faults_(faults), journal_(journal) {}

ApiReply Control::Handle(const ApiRequest& request) {
  const std::string& m = request.method;
  const std::string& p = request.path;
  // An empty body stays null, which the is_object() checks in the handlers below turn into a 400.
  // Text that isn't JSON is refused before any path is looked at, even for a GET.
  Json body = nullptr;
  if (!request.body.empty()) {
    body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return Problem(400, "the body is not JSON");
  }

  if (p == "/control/health" && m == "GET") return JsonReply(200, {{"ok", true}});
  if (p == "/control/faults") {
    if (m == "GET") return JsonReply(200, faults_.Pending());
    if (m == "DELETE") {
      faults_.Clear();
      return JsonReply(200, {{"ok", true}});
    }
    if (m == "POST") {
      auto parsed = ParseFault(body);
      if (auto* problem = std::get_if<std::string>(&parsed)) return Problem(400, *problem);
      auto& fault = std::get<Fault>(parsed);
      // Only faults of kind kError name a backend code. It is checked here, before the fault is
      // queued, so a misspelt code fails at once and not when the fault is due.
      if (fault.kind == FaultKind::kError && !FindBackendError(fault.code)) {
        return Problem(400, "unknown error code \"" + fault.code + "\"");
      }
      return JsonReply(200, {{"id", faults_.Add(std::move(fault))}});
    }
  }
  if (p == "/control/requests") {
    if (m == "GET") return JsonReply(200, journal_.All());
    if (m == "DELETE") {
      journal_.Clear();
      return JsonReply(200, {{"ok", true}});
    }
  }
  if (p == "/control/notices" && m == "PUT") {
    return SetSettings(body, {"access_notice", "app_update"});
  }
  if (p == "/control/access" && m == "PUT") {
    return SetSettings(body, {"access_mode", "access_expires_at"});
  }
  if (p == "/control/block" && m == "POST") return Block(body);
  if (p == "/control/clock") {
    if (m == "GET") {
      return JsonReply(
          200, {{"now", FormatIso8601(clock_.Now())}, {"offset_seconds", clock_.offset().count()}});
    }
    if (m == "POST") return MoveClock(body);
  }
  if (p == "/control/limits" && m == "PUT") return SetLimits(body);
  if (p == "/control/state" && m == "GET") return JsonReply(200, State());
  if (p == "/control/errors" && m == "GET") {
    Json out = Json::array();
    for (const auto& e : BackendErrors()) out.push_back({{"code", e.code}, {"status", e.status}});
    return JsonReply(200, out);
  }
  // Also reached by a known path with a method it has no branch for, so that case is a 404 too.
  return Problem(404, "no such control endpoint: " + m + " " + p);
}

// Writes those of the given keys that the body contains and leaves the other settings as they are.
// Both error replies for the target come before the first write, so a refused request changes
// nothing.
ApiReply Control::SetSettings(const Json& body, std::initializer_list<const char*> keys) {
  if (!body.is_object()) return Problem(400, "the body must be a JSON object");
  // Held from the lookup to Persist, because target points into the model.
  std::lock_guard lock(model_.mutex);
  // Without a target the values become the defaults of every account.
  AccountSettings* target = &model_.defaults;
  if (body.contains("device_id")) {
    if (!body["device_id"].is_string()) return Problem(400, "\"device_id\" must be a text");
    Account* account = model_.FindAccount(body["device_id"].get<std::string>());
    if (!account) return Problem(404, "no account with that device_id");
    target = &account->settings;
  }
  // Values are stored as given, wrong types included, so client tests can
  // exercise their parsers; only the members named here are touched.
  for (const char* key : keys) {
    // The inner * relies on SettingMember knowing the key, which holds for both lists that Handle
    // passes.
    if (body.contains(key)) (*target).*(*SettingMember(key)) = body[key];
  }
  model_.Persist();
  return JsonReply(200, {{"ok", true}});
}

// Blocks or unblocks one device, or every device of an account. "stable_device_id" wins when both
// are given as text, and if it is unknown the answer is 404 without a try at "device_id".
ApiReply Control::Block(const Json& body) {
  if (!body.is_object()) return Problem(400, "the body must be a JSON object");
  // Leaving "blocked" out means block. When it is present, only a JSON true blocks; false and
  // other values unblock.
  const bool blocked = !body.contains("blocked") || body["blocked"] == true;
  std::lock_guard lock(model_.mutex);
  std::vector<Device*> devices;
  if (body.contains("stable_device_id") && body["stable_device_id"].is_string()) {
    if (Device* d = model_.FindDevice(body["stable_device_id"].get<std::string>())) {
      devices.push_back(d);
    }
  } else if (body.contains("device_id") && body["device_id"].is_string()) {
    if (Account* a = model_.FindAccount(body["device_id"].get<std::string>())) {
      for (const auto& id : a->devices) {
        if (Device* d = model_.FindDevice(id)) devices.push_back(d);
      }
    }
  } else {
    return Problem(400, "give \"stable_device_id\" or \"device_id\"");
  }
  // Covers an unknown device, an unknown account and an account without devices.
  if (devices.empty()) return Problem(404, "no such device");
  for (Device* d : devices) d->blocked = blocked;
  model_.Persist();
  return JsonReply(200, {{"ok", true}, {"devices", devices.size()}});
}

// "offset_seconds" sets the distance from real time and wins over "advance_seconds", which adds to
// it. With an offset of 100, advancing by 50 gives 150, and setting the offset to 0 returns to
// real time.
ApiReply Control::MoveClock(const Json& body) {
  if (!body.is_object()) return Problem(400, "the body must be a JSON object");
  if (body.contains("offset_seconds") && body["offset_seconds"].is_number_integer()) {
    clock_.SetOffset(std::chrono::seconds(body["offset_seconds"].get<std::int64_t>()));
  } else if (body.contains("advance_seconds") && body["advance_seconds"].is_number_integer()) {
    clock_.Advance(std::chrono::seconds(body["advance_seconds"].get<std::int64_t>()));
  } else {
    return Problem(400, "give \"advance_seconds\" or \"offset_seconds\" as an integer");
  }
  return JsonReply(
      200, {{"now", FormatIso8601(clock_.Now())}, {"offset_seconds", clock_.offset().count()}});
}

ApiReply Control::SetLimits(const Json& body) {
  if (!body.is_object() || !body.contains("max_devices")) {
    return Problem(400, "give \"max_devices\" (an integer, or null for no limit)");
  }
  const Json& max = body["max_devices"];
  // The type is tested before get(), so a text or a fraction gets the 400 below. 0 is a valid
  // limit and differs from null, which removes the limit.
  if (!max.is_null() && !(max.is_number_integer() && max.get<std::int64_t>() >= 0)) {
    return Problem(400, "\"max_devices\" must be a non-negative integer or null");
  }
  std::lock_guard lock(model_.mutex);
  model_.max_devices = max.is_null() ? std::nullopt : std::optional(max.get<std::int64_t>());
  model_.Persist();
  return JsonReply(200, {{"ok", true}});
}

// Builds the whole picture under one lock, so accounts, devices and their counts belong to the
// same moment.
Json Control::State() {
  std::lock_guard lock(model_.mutex);
  // What tests need to see, without tokens or private keys.
  Json accounts = Json::array();
  for (const auto& [id, a] : model_.accounts) {
    std::size_t links = 0;
    // Adds the comparison itself, 1 for a token of this account and 0 otherwise. Only the count
    // goes out, never the hash it is stored under. Sessions are counted in the same way below.
    for (const auto& [hash, l] : model_.link_tokens) links += l.account_id == id;
    accounts.push_back({{"device_id", id},
                        {"stable_device_ids", a.devices},
                        {"support_requests", a.support_requests.size()},
                        {"link_tokens", links}});
  }
  Json devices = Json::array();
  for (const auto& [id, d] : model_.devices) {
    std::size_t sessions = 0;
    for (const auto& [hash, s] : model_.sessions) sessions += s == id;
    devices.push_back({{"stable_device_id", id},
                       {"device_id", d.account_id},
                       {"metadata", d.metadata},
                       {"public_key", d.wg_public_key},
                       {"address", d.address},
                       {"blocked", d.blocked},
                       {"sessions", sessions}});
  }
  return {{"accounts", accounts}, {"devices", devices}, {"now", FormatIso8601(clock_.Now())}};
}

}  // namespace corvanta::devserver
