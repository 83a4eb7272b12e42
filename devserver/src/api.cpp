#include "api.h"

#include <cctype>
#include <iostream>

#include "crypto.h"

namespace corvanta::devserver {
namespace {

constexpr std::size_t kMaxTextMember = 512;
constexpr std::size_t kMaxSupportMessage = 16 * 1024;

// Members of the device description the app always sends, then the ones it
// sends only when it knows them.
constexpr std::string_view kRequiredPayloadMembers[] = {"device_fingerprint",
                                                        "stable_device_id",
                                                        "stable_id_source",
                                                        "device_integrity_status",
                                                        "platform",
                                                        "os_version",
                                                        "locale"};
constexpr std::string_view kOptionalPayloadMembers[] = {"app_version", "device_name"};

ApiReply BadRequest(const std::string& message) { return ErrorReply("BAD_REQUEST", message); }

std::optional<Json> ParseObject(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string BearerToken(const httplib::Headers& headers) {
  auto it = headers.find("Authorization");
  if (it == headers.end()) return {};
  const std::string& value = it->second;
  constexpr std::string_view kScheme = "bearer ";
  if (value.size() <= kScheme.size()) return {};
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return {};
  }
  return value.substr(kScheme.size());
}

// The Host header is outside input that ends up in a URL: accept host names,
// IPv4, bracketed IPv6 and a port, nothing else.
bool PlausibleHost(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '[' && c != ']') {
      return false;
    }
  }
  return true;
}

std::string HtmlPage(const std::string& title, const std::string& text) {
  return "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>" + title +
         "</title><body><h1>" + title + "</h1><p>" + text + "</p></body></html>\n";
}

}  // namespace

std::string CheckDevicePayload(const Json& payload) {
  if (!payload.is_object()) return "the body must be a JSON object";
  for (auto key : kRequiredPayloadMembers) {
    const auto it = payload.find(std::string(key));
    if (it == payload.end() || !it->is_string() || it->get<std::string>().empty()) {
      return "\"" + std::string(key) + "\" must be a non-empty text";
    }
    if (it->get<std::string>().size() > kMaxTextMember) {
      return "\"" + std::string(key) + "\" is too long";
    }
  }
  for (auto key : kOptionalPayloadMembers) {
    const auto it = payload.find(std::string(key));
    if (it == payload.end()) continue;
    if (!it->is_string() || it->get<std::string>().size() > kMaxTextMember) {
      return "\"" + std::string(key) + "\" must be a text";
    }
  }
  return {};
}

Api::Api(Model& model, const Clock& clock, LabSettings lab, std::string server_public_key,
         const LabWireguard* registrar)
    : model_(model),
      clock_(clock),
      lab_(std::move(lab)),
      server_public_key_(std::move(server_public_key)),
      registrar_(registrar) {}

ApiReply Api::Handle(const ApiRequest& request) {
  std::lock_guard lock(model_.mutex);
  const std::string& m = request.method;
  const std::string& p = request.path;

  if (p == "/api/device/bootstrap") {
    return m == "POST" ? Bootstrap(request) : JsonReply(405, {{"message", "Method not allowed"}});
  }
  if (p == "/bot/start" && m == "GET") return BotStart(request);

  struct Route {
    std::string_view method, path;
  };
  static constexpr Route kAuthed[] = {
      {"POST", "/api/device/metadata"}, {"GET", "/api/me"},
      {"GET", "/api/wireguard/config"}, {"POST", "/api/support/requests"},
      {"DELETE", "/api/me/account"},    {"POST", "/api/device/generate-link-token"},
  };
  bool path_known = false, route_known = false;
  for (const auto& r : kAuthed) {
    if (r.path != p) continue;
    path_known = true;
    route_known = route_known || r.method == m;
  }
  if (!path_known) return JsonReply(404, {{"message", "Not found"}});
  if (!route_known) return JsonReply(405, {{"message", "Method not allowed"}});

  Device* device = model_.DeviceForToken(BearerToken(request.headers));
  if (!device) return ErrorReply("UNAUTHORIZED");
  if (device->blocked) return ErrorReply("DEVICE_BLOCKED");

  if (p == "/api/device/metadata") return UpdateMetadata(request, *device);
  if (p == "/api/me") return Me(*device);
  if (p == "/api/wireguard/config") return WireguardConfig(*device);
  if (p == "/api/support/requests") return SupportRequest(request, *device);
  if (p == "/api/me/account") return DeleteAccount(*device);
  return LinkToken(request, *device);
}

ApiReply Api::Bootstrap(const ApiRequest& request) {
  const auto payload = ParseObject(request.body);
  if (!payload) return BadRequest("the body must be a JSON object");
  if (auto problem = CheckDevicePayload(*payload); !problem.empty()) return BadRequest(problem);

  const auto stable_id = (*payload)["stable_device_id"].get<std::string>();
  Device* device = model_.FindDevice(stable_id);
  if (device && device->blocked) return ErrorReply("DEVICE_BLOCKED");
  if (!device) {
    if (model_.max_devices &&
        static_cast<std::int64_t>(model_.devices.size()) >= *model_.max_devices) {
      return ErrorReply("DEVICE_LIMIT_REACHED");
    }
    Account account;
    account.id = NewAccountId();
    account.devices.insert(stable_id);
    Device fresh;
    fresh.stable_device_id = stable_id;
    fresh.account_id = account.id;
    model_.accounts[account.id] = std::move(account);
    device = &(model_.devices[stable_id] = std::move(fresh));
  }
  device->metadata = *payload;

  const std::string token = Base64Url(RandomBytes(32));
  model_.sessions[Sha256Hex(token)] = stable_id;
  model_.Persist();
  return JsonReply(200, {{"token", token}});
}

ApiReply Api::UpdateMetadata(const ApiRequest& request, Device& device) {
  const auto payload = ParseObject(request.body);
  if (!payload) return BadRequest("the body must be a JSON object");
  if (auto problem = CheckDevicePayload(*payload); !problem.empty()) return BadRequest(problem);
  // A session may only describe the device it was issued for.
  if ((*payload)["stable_device_id"].get<std::string>() != device.stable_device_id) {
    return ErrorReply("DEVICE_OWNERSHIP_MISMATCH");
  }
  device.metadata = *payload;
  model_.Persist();
  return JsonReply(200, {{"ok", true}});
}

ApiReply Api::Me(const Device& device) {
  const Account* account = model_.FindAccount(device.account_id);
  if (!account) return ErrorReply("UNAUTHORIZED");
  Json out = {{"device_id", account->id}};
  if (auto update = model_.Setting(*account, &AccountSettings::app_update); !update.is_null()) {
    out["app_update"] = update;
  }
  if (auto notice = model_.Setting(*account, &AccountSettings::access_notice); !notice.is_null()) {
    out["access_notice"] = notice;
  }
  return JsonReply(200, out);
}

ApiReply Api::WireguardConfig(Device& device) {
  const Account* account = model_.FindAccount(device.account_id);
  if (!account) return ErrorReply("UNAUTHORIZED");
  const Json mode = model_.Setting(*account, &AccountSettings::access_mode);
  const Json expires = model_.Setting(*account, &AccountSettings::access_expires_at);
  if (expires.is_string()) {
    if (auto end = ParseIso8601(expires.get<std::string>()); end && clock_.Now() >= *end) {
      // Access has run out: what unlocks it again depends on the mode.
      return ErrorReply(mode == "limited_telegram" ? "TELEGRAM_LINK_REQUIRED"
                                                   : "WINTER_DAYS_REQUIRED");
    }
  }

  bool changed = false;
  if (device.wg_private_key.empty()) {
    const auto pair = GenerateWireguardKeyPair();
    device.wg_private_key = pair.private_key;
    device.wg_public_key = pair.public_key;
    changed = true;
  }
  if (device.address.empty()) {
    std::set<std::string> used;
    for (const auto& [id, d] : model_.devices) {
      if (!d.address.empty()) used.insert(d.address);
    }
    const auto address = AllocateAddress(lab_.pool, lab_.server_address, used);
    if (!address) return ErrorReply("WIREGUARD_PROVISION_ERROR", "The address pool is exhausted.");
    device.address = *address;
    changed = true;
  }
  if (changed) model_.Persist();
  if (registrar_) {
    try {
      registrar_->SetPeer(device.wg_public_key, device.address);
    } catch (const std::exception& e) {
      std::cerr << "lab: cannot register a peer: " << e.what() << std::endl;
      return ErrorReply("WIREGUARD_PROVISION_ERROR");
    }
  }

  const std::string text =
      RenderClientConfig({device.wg_private_key, device.address, server_public_key_}, lab_);
  Json out = {
      {"config", text},
      {"configs", Json::array({{{"id", "lab"}, {"endpoint", lab_.endpoint}, {"config", text}}})}};
  if (!mode.is_null()) out["access_mode"] = mode;
  if (!expires.is_null()) out["access_expires_at"] = expires;
  return JsonReply(200, out);
}

ApiReply Api::SupportRequest(const ApiRequest& request, const Device& device) {
  Account* account = model_.FindAccount(device.account_id);
  if (!account) return ErrorReply("UNAUTHORIZED");
  const auto body = ParseObject(request.body);
  if (!body) return BadRequest("the body must be a JSON object");
  for (const char* key : {"email", "message", "source", "device_id"}) {
    const auto it = body->find(key);
    if (it == body->end() || !it->is_string() || it->get<std::string>().empty()) {
      return BadRequest("\"" + std::string(key) + "\" must be a non-empty text");
    }
  }
  const auto email = (*body)["email"].get<std::string>();
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == email.size() ||
      email.find('@', at + 1) != std::string::npos || email.size() > kMaxTextMember) {
    return BadRequest("\"email\" is not an e-mail address");
  }
  if ((*body)["message"].get<std::string>().size() > kMaxSupportMessage) {
    return BadRequest("\"message\" is too long");
  }
  if ((*body)["source"].get<std::string>().size() > kMaxTextMember) {
    return BadRequest("\"source\" is too long");
  }
  if ((*body)["device_id"].get<std::string>() != account->id) {
    return BadRequest("\"device_id\" is not this session's identifier");
  }

  const TimePoint now = clock_.Now();
  if (!account->support_requests.empty()) {
    const TimePoint next = account->support_requests.back() + kSupportInterval;
    if (now < next) return JsonReply(429, {{"next_available_at", FormatIso8601(next)}});
  }
  account->support_requests.push_back(now);
  model_.Persist();
  return JsonReply(201, {{"status", "received"}});
}

ApiReply Api::DeleteAccount(const Device& device) {
  const std::string account_id = device.account_id;  // `device` dies with the account
  const auto erased = model_.EraseAccount(account_id);
  model_.Persist();
  if (registrar_) {
    for (const auto& d : erased) {
      if (d.wg_public_key.empty()) continue;
      try {
        registrar_->RemovePeer(d.wg_public_key);
      } catch (const std::exception& e) {
        std::cerr << "lab: cannot remove a peer: " << e.what() << std::endl;
      }
    }
  }
  return JsonReply(200, {{"deleted", true}});
}

ApiReply Api::LinkToken(const ApiRequest& request, const Device& device) {
  const std::string token = Base64Url(RandomBytes(18));
  model_.link_tokens[Sha256Hex(token)] = {device.account_id, clock_.Now() + kLinkTokenLifetime};
  model_.Persist();
  const std::string host = PlausibleHost(request.host) ? request.host : "localhost";
  return JsonReply(
      200, {{"token", token}, {"bot_url", "https://" + host + "/bot/start?token=" + token}});
}

ApiReply Api::BotStart(const ApiRequest& request) {
  auto it = request.query.find("token");
  const std::string token = it == request.query.end() ? std::string() : it->second;
  auto link = token.empty() ? model_.link_tokens.end() : model_.link_tokens.find(Sha256Hex(token));
  if (link == model_.link_tokens.end() || clock_.Now() >= link->second.expires_at) {
    if (link != model_.link_tokens.end()) model_.link_tokens.erase(link);
    return ErrorReply("INVALID_LINK_TOKEN");
  }
  Account* account = model_.FindAccount(link->second.account_id);
  model_.link_tokens.erase(link);  // one use only
  if (!account) return ErrorReply("INVALID_LINK_TOKEN");
  // Linking lifts the Telegram limit: full access, no end, no notice.
  account->settings.access_mode = Json("full");
  account->settings.access_expires_at = Json(nullptr);
  account->settings.access_notice = Json(nullptr);
  model_.Persist();
  return {200,
          HtmlPage("Device linked",
                   "Account " + account->id + " is linked. You can return to the app."),
          "text/html; charset=utf-8"};
}

std::string Api::NewAccountId() const {
  // No 0/O or 1/I: people read this identifier out to support.
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (;;) {
    const std::string random = RandomBytes(10);
    std::string id;
    for (unsigned char b : random) id.push_back(kAlphabet[b % 32]);
    if (!model_.accounts.count(id)) return id;
  }
}

}  // namespace corvanta::devserver
