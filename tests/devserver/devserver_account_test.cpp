// Sessions, profile, support requests, deletion and links, as a client sees
// them over TLS.
#include <gtest/gtest.h>

#include "api_client.h"
#include "clock.h"

namespace corvanta::devserver {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Runs account scenarios against a server object of their own: googletest builds a new fixture for
// each test, so "dev-1" can be reused freely and the state starts without devices from another
// test.
class DevserverAccountTest : public ::testing::Test {
 protected:
  DevserverProcess server_;
  // Must stay below server_: members are built in declaration order, and the client reads the port
  // and CA path from the server in its constructor.
  ApiClient api_{server_};
};

// Takes the payload by value, so the caller's good description stays whole for the next case.
Json Without(Json payload, const char* key) {
  payload.erase(key);
  return payload;
}

// Replaces the member, or adds it when it is missing; like Without, it works on a copy.
Json With(Json payload, const char* key, Json value) {
  payload[key] = std::move(value);
  return payload;
}

TEST_F(DevserverAccountTest, BootstrapRefusesIncompleteDescriptions) {
  const Json good = DevicePayload("dev-1");
  // The bodies are text because the first case is cut off and could not be held as a Json value.
  // The later ones each spoil a single member of a good description, so a 400 points at that
  // member.
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{\"stable_device_id\": "},
      {"an array", "[]"},
      {"no stable id", Without(good, "stable_device_id").dump()},
      {"no locale", Without(good, "locale").dump()},
      {"empty fingerprint", With(good, "device_fingerprint", "").dump()},
      {"numeric platform", With(good, "platform", 7).dump()},
      {"numeric device name", With(good, "device_name", 1).dump()},
  };
  for (const auto& [what, body] : cases) {
    const Reply reply = api_.PostText("/api/device/bootstrap", body);
    EXPECT_EQ(reply.status, 400) << what;
    EXPECT_EQ(reply.json().value("error", ""), "BAD_REQUEST") << what;
  }
  // The optional members may be left out.
  const Reply minimal =
      api_.Post("/api/device/bootstrap", Without(Without(good, "app_version"), "device_name"));
  EXPECT_EQ(minimal.status, 200) << minimal.body;
}

TEST_F(DevserverAccountTest, BootstrapBindsOneAccountToTheDevice) {
  const std::string first = api_.Bootstrap("dev-1");
  const std::string second = api_.Bootstrap("dev-1");
  const std::string other = api_.Bootstrap("dev-2");

  // 256 random bits, URL-safe base64 without padding.
  EXPECT_EQ(first.size(), 43u);
  // 256 bits at 6 bits a character need 42.7, so 43 characters. The search gives npos when no
  // character falls outside the alphabet, which also rules out "=" padding.
  EXPECT_EQ(
      first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_NE(first, second);
  // Both tokens are used after the second bootstrap, so this also shows that a new session does
  // not end the earlier one.
  EXPECT_EQ(api_.DeviceId(first), api_.DeviceId(second));
  EXPECT_NE(api_.DeviceId(first), api_.DeviceId(other));
}

TEST_F(DevserverAccountTest, UnknownOrMalformedTokensAreUnauthorized) {
  const std::string token = api_.Bootstrap("dev-1");
  // These go through a bare SSLClient because ApiClient can send no header or a Bearer one, but no
  // other scheme. The unknown token has the length and alphabet of a real one, so its shape cannot
  // be the reason for the refusal.
  const std::pair<const char*, httplib::Headers> cases[] = {
      {"no header", {}},
      {"unknown token", {{"Authorization", "Bearer " + std::string(43, 'A')}}},
      {"other scheme", {{"Authorization", "Basic " + token}}},
      {"bare token", {{"Authorization", token}}},
  };
  for (const auto& [what, headers] : cases) {
    httplib::SSLClient client("localhost", server_.https_port());
    client.set_ca_cert_path(server_.ca_path().c_str());
    client.enable_server_certificate_verification(true);
    const auto result = client.Get("/api/me", headers);
    // Fatal, because the next lines read through result, which holds no response after a
    // connection error.
    ASSERT_TRUE(result) << what;
    EXPECT_EQ(result->status, 401) << what;
    EXPECT_EQ(Json::parse(result->body)["error"], "UNAUTHORIZED") << what;
  }
  // The scheme is case-insensitive, as HTTP says.
  httplib::SSLClient client("localhost", server_.https_port());
  client.set_ca_cert_path(server_.ca_path().c_str());
  EXPECT_EQ(client.Get("/api/me", {{"Authorization", "bearer " + token}})->status, 200);
}

TEST_F(DevserverAccountTest, MetadataIsStoredOnlyForTheSessionsOwnDevice) {
  const std::string token = api_.Bootstrap("dev-1");
  Json update = With(DevicePayload("dev-1"), "os_version", "Windows 11 Pro");
  EXPECT_EQ(api_.Post("/api/device/metadata", update, token).status, 200);
  // Index 0 is dev-1: it is the one device bootstrapped in this test.
  EXPECT_EQ(server_.State()["devices"][0]["metadata"]["os_version"], "Windows 11 Pro");

  // A complete description that names dev-2 under the session of dev-1, so ownership is the one
  // thing wrong with it: 409. The array below has the wrong shape and gets 400.
  const Reply foreign = api_.Post("/api/device/metadata", DevicePayload("dev-2"), token);
  EXPECT_EQ(foreign.status, 409);
  EXPECT_EQ(foreign.json()["error"], "DEVICE_OWNERSHIP_MISMATCH");
  EXPECT_EQ(api_.Post("/api/device/metadata", Json::array(), token).status, 400);
}

TEST_F(DevserverAccountTest, ProfileCarriesNoticesOnlyWhenSet) {
  const std::string token = api_.Bootstrap("dev-1");
  const std::string other = api_.Bootstrap("dev-2");
  Json me = api_.Get("/api/me", token).json();
  EXPECT_FALSE(me.contains("access_notice"));
  EXPECT_FALSE(me.contains("app_update"));

  const Json notice = {
      {"title", "Доступ"}, {"message", "Привяжите бота"}, {"button_label", "Open"}};
  const Json update = {{"required", false},
                       {"recommended", true},
                       {"update_url", "https://localhost/update"},
                       {"message", "Новая версия"},
                       {"latest_version", "1.8.0"},
                       {"recommended_build", 70}};
  // The first call names no device, the second names dev-1. Both notices are then expected in one
  // profile, so setting app_update must not drop the access_notice set before it.
  server_.SetNotices({{"access_notice", notice}});
  server_.SetNotices({{"device_id", api_.DeviceId(token)}, {"app_update", update}});
  me = api_.Get("/api/me", token).json();
  EXPECT_EQ(me["access_notice"], notice);
  EXPECT_EQ(me["app_update"], update);
  EXPECT_FALSE(api_.Get("/api/me", other).json().contains("app_update"));

  // Null takes the notice away: the member must vanish from the profile and not appear as null.
  server_.SetNotices({{"access_notice", nullptr}});
  EXPECT_FALSE(api_.Get("/api/me", token).json().contains("access_notice"));
}

TEST_F(DevserverAccountTest, OneSupportRequestPerDay) {
  const std::string token = api_.Bootstrap("dev-1");
  const Json request = {{"email", "app@corvanta.test"},
                        {"message", "[App support]\nDevice ID: x\n\nНе подключается"},
                        {"source", "app"},
                        {"device_id", api_.DeviceId(token)}};
  // Read before the request is sent, so the server stamps it slightly later; the two seconds of
  // tolerance below cover that gap.
  const auto sent_at = ServerNow(server_);
  ASSERT_EQ(api_.Post("/api/support/requests", request, token).status, 201);

  const Reply limited = api_.Post("/api/support/requests", request, token);
  ASSERT_EQ(limited.status, 429);
  const auto next = ParseIso8601(limited.json()["next_available_at"].get<std::string>());
  ASSERT_TRUE(next) << limited.body;
  EXPECT_LE(std::chrono::abs(*next - (sent_at + hours(24))), seconds(2));

  // 23 h 58 min leaves about two minutes of the 24 hours. The three minutes added further down
  // bring the total to 24 h 1 min, just past the limit.
  server_.AdvanceClock(hours(23) + minutes(58));
  const Reply still = api_.Post("/api/support/requests", request, token);
  EXPECT_EQ(still.status, 429);
  // The same time as before: a refused attempt must not push the window further out.
  EXPECT_EQ(still.json()["next_available_at"], limited.json()["next_available_at"]);

  server_.AdvanceClock(minutes(3));
  EXPECT_EQ(api_.Post("/api/support/requests", request, token).status, 201);
}

TEST_F(DevserverAccountTest, SupportRequestNeedsItsFourMembers) {
  const std::string token = api_.Bootstrap("dev-1");
  const Json good = {{"email", "app@corvanta.test"},
                     {"message", "help"},
                     {"source", "app"},
                     {"device_id", api_.DeviceId(token)}};
  // Each case changes one member of a request that is accepted as it stands, which the last line
  // of the test proves by sending it.
  const std::pair<const char*, Json> cases[] = {
      {"no email", Without(good, "email")},
      {"not an address", With(good, "email", "nobody")},
      {"empty message", With(good, "message", "")},
      {"numeric source", With(good, "source", 1)},
      {"foreign device id", With(good, "device_id", "SOMEONEELSE")},
  };
  for (const auto& [what, body] : cases) {
    const Reply reply = api_.Post("/api/support/requests", body, token);
    EXPECT_EQ(reply.status, 400) << what;
    EXPECT_EQ(reply.json()["error"], "BAD_REQUEST") << what;
  }
  // Refused requests do not count against the daily limit.
  EXPECT_EQ(api_.Post("/api/support/requests", good, token).status, 201);
}

TEST_F(DevserverAccountTest, DeletionErasesTheAccountAndRevokesItsTokens) {
  const std::string token = api_.Bootstrap("dev-1");
  // A second session on the same device; the deletion is made with the first token, and both must
  // stop working.
  const std::string second_token = api_.Bootstrap("dev-1");
  const std::string old_id = api_.DeviceId(token);
  const std::string keep = api_.Bootstrap("dev-2");
  // The config, link token and support request give the account something to erase. The support
  // request also uses up the daily allowance, which the end of the test depends on.
  ASSERT_EQ(api_.Get("/api/wireguard/config", token).status, 200);
  ASSERT_EQ(api_.Post("/api/device/generate-link-token", nullptr, token).status, 200);
  ASSERT_EQ(
      api_.Post("/api/support/requests",
                {{"email", "a@b.c"}, {"message", "m"}, {"source", "app"}, {"device_id", old_id}},
                token)
          .status,
      201);

  EXPECT_EQ(api_.Delete("/api/me/account", token).status, 200);

  for (const auto& t : {token, second_token}) {
    for (const char* path : {"/api/me", "/api/wireguard/config"}) {
      const Reply reply = api_.Get(path, t);
      EXPECT_EQ(reply.status, 401) << path;
      EXPECT_EQ(reply.json()["error"], "UNAUTHORIZED") << path;
    }
    // Repeating the deletion gives 401, as the token no longer leads to an account.
    EXPECT_EQ(api_.Delete("/api/me/account", t).status, 401);
  }
  const Json state = server_.State();
  // Fatal, so that index 0 below is there to read; the account left must be the one of dev-2.
  ASSERT_EQ(state["accounts"].size(), 1u);
  EXPECT_EQ(state["accounts"][0]["device_id"], api_.DeviceId(keep));
  EXPECT_EQ(state["devices"].size(), 1u);

  // The same device starts over with a fresh identity and a clean slate.
  const std::string fresh = api_.Bootstrap("dev-1");
  EXPECT_NE(api_.DeviceId(fresh), old_id);
  // The clock has not been moved since the first request, so a 201 here means the daily limit went
  // away with the old account.
  EXPECT_EQ(api_.Post("/api/support/requests",
                      {{"email", "a@b.c"},
                       {"message", "m"},
                       {"source", "app"},
                       {"device_id", api_.DeviceId(fresh)}},
                      fresh)
                .status,
            201);
}

TEST_F(DevserverAccountTest, LinkTokenOpensOnceAndLiftsTheTelegramLimit) {
  const std::string token = api_.Bootstrap("dev-1");
  // An expiry this far ahead cannot pass during the test, so the change to full access below has
  // to come from the link.
  server_.SetAccess(
      {{"access_mode", "limited_telegram"}, {"access_expires_at", "2999-01-01T00:00:00Z"}});
  const Reply link = api_.Post("/api/device/generate-link-token", nullptr, token);
  ASSERT_EQ(link.status, 200);
  const std::string bot_url = link.json()["bot_url"];
  const std::string prefix = server_.base_url() + "/bot/start?token=";
  // rfind with position 0 tries the match at the start alone, which makes this a "starts with"
  // check.
  ASSERT_EQ(bot_url.rfind(prefix, 0), 0u) << bot_url;
  EXPECT_EQ(bot_url.substr(prefix.size()), link.json()["token"]);

  // Cutting off the base URL leaves "/bot/start?token=..." for ApiClient, which adds the host and
  // port itself.
  const std::string path = bot_url.substr(server_.base_url().size());
  // Sent without a session token: the link token in the query is enough to find the account.
  EXPECT_EQ(api_.Get(path).status, 200);
  const Json config = api_.Get("/api/wireguard/config", token).json();
  EXPECT_EQ(config["access_mode"], "full");
  EXPECT_FALSE(config.contains("access_expires_at"));

  const Reply again = api_.Get(path);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json()["error"], "INVALID_LINK_TOKEN");
}

TEST_F(DevserverAccountTest, BlockedDevicesAndTheDeviceLimitAreRefused) {
  const std::string token = api_.Bootstrap("dev-1");
  server_.BlockDevice("dev-1");
  // The three requests are made while the list is built, before the first check runs. A valid
  // token gets 403 and not 401, and a new bootstrap does not get round the block.
  for (const Reply& reply : {api_.Get("/api/me", token), api_.Get("/api/wireguard/config", token),
                             api_.Post("/api/device/bootstrap", DevicePayload("dev-1"))}) {
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.json()["error"], "DEVICE_BLOCKED");
  }
  // The old token works again, so blocking suspends a session without revoking it.
  server_.BlockDevice("dev-1", false);
  EXPECT_EQ(api_.Get("/api/me", token).status, 200);

  // With dev-1 already registered the limit of one is reached: dev-2 would be the second device
  // and is refused, while dev-1 may still bootstrap again.
  server_.Control("PUT", "/control/limits", {{"max_devices", 1}});
  const Reply full = api_.Post("/api/device/bootstrap", DevicePayload("dev-2"));
  EXPECT_EQ(full.status, 403);
  EXPECT_EQ(full.json()["error"], "DEVICE_LIMIT_REACHED");
  EXPECT_EQ(api_.Post("/api/device/bootstrap", DevicePayload("dev-1")).status, 200);
}

}  // namespace
}  // namespace corvanta::devserver
