/*
 * Checks how a JSON answer becomes a WireguardConfigResponse and what is read out of a config
 * text, with no server or event loop involved. Most tests are tables: a body or string goes
 * through fromJson, parseLenientIsoDateTime, extractEndpoint or dnsServer, and the result is
 * compared with the value written beside it. utc and describe turn times and entry lists into
 * forms that compare directly. The suite set-up pins the time zone first, which the expiry cases
 * without an offset depend on.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <ctime>

#include "app/features/wireguard/data/wireguard_repository.h"

namespace corvanta {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::system_clock;

const std::string kTop =
    "[Interface]\nPrivateKey = k\nDNS = 10.7.0.1, 10.7.0.2\n\n"
    "[Peer]\nPublicKey = p\nEndpoint = 203.0.113.5:51820\n";

// Returns an optional so that a time can sit in the same table column as std::nullopt. A malformed
// literal is reported as a failure, but a value still comes back.
std::optional<Clock::time_point> utc(const char* iso) {
  // The literal must end in Z or an offset, because Qt reads ISO text without one as local time.
  QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
  EXPECT_TRUE(t.isValid()) << iso;
  return Clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// Flattens the list so that one comparison covers number, order and content of the entries. An
// entry b with no endpoint and the text X gives "b||X;".
std::string describe(const std::vector<WireguardServerConfig>& configs) {
  std::string out;
  for (auto& c : configs) out += c.id + "|" + c.endpoint + "|" + c.config + ";";
  return out;
}

class WireguardConfigTest : public ::testing::Test {
 protected:
  // A fixed local zone nine hours east of UTC, without daylight saving, so
  // "no offset means local time" has one answer.
  static void SetUpTestSuite() {
    ::setenv("TZ", "XYZ-9", 1);
    ::tzset();
  }
};

// Entries that are not objects or have an empty config are dropped. A missing, null or non-array
// list falls back to the top-level config as one entry called "primary". The legacy entry depends
// on the top-level config alone, so it can exist next to a full list.
TEST_F(WireguardConfigTest, AnswersParseIntoEntriesModeAndExpiry) {
  struct Case {
    const char* name;
    Json body;
    std::string configs;  // id|endpoint|config; per entry
    std::string config;
    std::string mode;
    std::optional<Clock::time_point> expires;
    std::optional<std::string> legacyEndpoint;  // nothing: no legacy entry
  };
  // In the long case, the first entry has no endpoint member, so a:1 is taken from its text. s2
  // gives an explicit empty endpoint, which is kept although its text says b:2. s3 keeps c:3 over
  // the x:9 in its text, and s4's null counts as missing, but its text holds nothing to find.
  const Case cases[] = {
      {"top-level config only",
       {{"config", kTop}},
       "primary|203.0.113.5:51820|" + kTop + ";",
       kTop,
       "full",
       std::nullopt,
       "203.0.113.5:51820"},
      {"empty entry, a number, entry b",
       {{"configs", Json::array({{{"config", ""}}, 5, {{"id", "b"}, {"config", "X"}}})}},
       "b||X;",
       "",
       "full",
       std::nullopt,
       std::nullopt},
      {"nothing at all", Json::object(), "", "", "full", std::nullopt, std::nullopt},
      {"empty list, no config",
       {{"configs", Json::array()}},
       "",
       "",
       "full",
       std::nullopt,
       std::nullopt},
      {"configs not an array",
       {{"configs", "x"}, {"config", "Endpoint=h:1"}},
       "primary|h:1|Endpoint=h:1;",
       "Endpoint=h:1",
       "full",
       std::nullopt,
       "h:1"},
      {"top-level config without endpoint",
       {{"config", "[Peer]"}},
       "primary||[Peer];",
       "[Peer]",
       "full",
       std::nullopt,
       ""},
      {"nulls read as missing",
       {{"config", nullptr},
        {"configs", nullptr},
        {"access_mode", nullptr},
        {"access_expires_at", nullptr}},
       "",
       "",
       "full",
       std::nullopt,
       std::nullopt},
      {"entries keep their order and own endpoints; top-level config stays apart",
       {{"configs", Json::array({{{"id", nullptr}, {"config", "Endpoint = a:1"}},
                                 {{"id", "s2"}, {"endpoint", ""}, {"config", "Endpoint = b:2"}},
                                 {{"id", "s3"}, {"endpoint", "c:3"}, {"config", "Endpoint = x:9"}},
                                 {{"id", "s4"}, {"endpoint", nullptr}, {"config", "none"}}})},
        {"config", kTop},
        {"access_mode", "limited_telegram"},
        {"access_expires_at", "2030-01-01T00:00:00+03:00"}},
       "primary|a:1|Endpoint = a:1;s2||Endpoint = b:2;s3|c:3|Endpoint = x:9;s4||none;",
       kTop,
       "limited_telegram",
       utc("2029-12-31T21:00:00Z"),
       "203.0.113.5:51820"},
      {"unknown members are ignored",
       {{"extra", {1, 2}}, {"access_mode", "other"}},
       "",
       "",
       "other",
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = WireguardConfigResponse::fromJson(c.body);
    EXPECT_EQ(describe(r.configs), c.configs);
    EXPECT_EQ(r.config, c.config);
    EXPECT_EQ(r.accessMode, c.mode);
    EXPECT_EQ(r.accessExpiresAt, c.expires);
    auto legacy = r.legacyConfig();
    // Must be an ASSERT: the block below dereferences c.legacyEndpoint, which is only valid when
    // both sides agree that there is a legacy entry.
    ASSERT_EQ(legacy.has_value(), c.legacyEndpoint.has_value());
    if (legacy) {
      EXPECT_EQ(legacy->id, "legacy");
      // An empty string here means that the text has no Endpoint line, which is different from
      // having no legacy entry.
      EXPECT_EQ(legacy->endpoint, *c.legacyEndpoint);
      EXPECT_EQ(legacy->config, c.config);
    }
  }
}

// A wrong type throws a std::runtime_error that names the path to the member, with a zero-based
// index: when entry 0 is fine and entry 1 has a number as its id, the text holds "configs[1].id".
TEST_F(WireguardConfigTest, AMemberOfTheWrongTypeFailsNamingIt) {
  // The quotes belong to the fragment searched for, so "config" is not matched by a message about
  // "configs[0].config".
  const std::pair<Json, const char*> cases[] = {
      {{{"config", 5}}, "\"config\""},
      {{{"access_mode", true}}, "\"access_mode\""},
      {{{"access_expires_at", 1893456000}}, "\"access_expires_at\""},
      {{{"configs", Json::array({{{"config", "a"}}, {{"id", 7}, {"config", "b"}}})}},
       "\"configs[1].id\""},
      {{{"configs", Json::array({{{"endpoint", Json::array()}, {"config", "a"}}})}},
       "\"configs[0].endpoint\""},
      // Wrong even in an entry that would be dropped for its empty config.
      {{{"configs", Json::array({{{"config", Json::object()}}})}}, "\"configs[0].config\""},
      {Json::array(), "not a JSON object"},
      {Json("text"), "not a JSON object"},
      {Json(), "not a JSON object"},
  };
  for (const auto& [body, member] : cases) {
    try {
      (void)WireguardConfigResponse::fromJson(body);
      // Reached only when nothing was thrown. It records the failure and lets the remaining bodies
      // run.
      ADD_FAILURE() << "parsed: " << body.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(member), std::string::npos) << e.what();
    }
  }
}

// Unreadable text gives no expiry instead of an error, including month 13 and hour 25. Offsets are
// subtracted, so 05:30 at -02:30 is 08:00 UTC, and digits past the millisecond are cut off:
// .123456 becomes .123. A bare date is local midnight, here 15:00 UTC of the day before. The last
// two cases lie outside what a 64-bit nanosecond clock can hold, roughly the years 1677 to 2262.
TEST_F(WireguardConfigTest, ExpiryIsReadLenientlyAndNeverFails) {
  const std::pair<const char*, std::optional<Clock::time_point>> cases[] = {
      {"2030-01-01T00:00:00+03:00", utc("2029-12-31T21:00:00Z")},
      {"2030-01-01T00:00:00Z", utc("2030-01-01T00:00:00Z")},
      {"2030-01-01T00:00:00.250Z", utc("2030-01-01T00:00:00.250Z")},
      {"2030-01-01T00:00:00.123456Z", utc("2030-01-01T00:00:00.123Z")},
      {"2030-01-01T05:30:00-02:30", utc("2030-01-01T08:00:00Z")},
      {"2030-01-01 00:00:00Z", utc("2030-01-01T00:00:00Z")},
      // No offset: local time, nine hours east here.
      {"2030-01-01T09:00:00", utc("2030-01-01T00:00:00Z")},
      {"2030-01-01", utc("2029-12-31T15:00:00Z")},
      {"no date", std::nullopt},
      {"", std::nullopt},
      {"2030-13-01T00:00:00Z", std::nullopt},
      {"2030-01-01T25:00:00Z", std::nullopt},
      // Beyond the clock's range: held at its ends, never overflowing.
      {"4060-01-01T00:00:00+03:00", Clock::time_point::max()},
      {"1200-01-01T00:00:00Z", Clock::time_point::min()},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parseLenientIsoDateTime(text), expected) << text;
    // The same text goes through the JSON member too, so the parser and fromJson cannot drift
    // apart.
    auto r = WireguardConfigResponse::fromJson({{"access_expires_at", text}});
    EXPECT_EQ(r.accessExpiresAt, expected) << text;
  }
}

// The search is case-sensitive and not tied to the start of a line, so XEndpoint and a
// commented-out line both match. Blanks and line breaks after the equals sign are skipped, and the
// value runs up to the next white space. The last endpoint case has a value of 1,048,576
// characters, which must come back whole.
TEST_F(WireguardConfigTest, EndpointAndDnsAreTheFirstMatchesAnywhereInTheText) {
  const std::pair<std::string, std::optional<std::string>> endpoints[] = {
      {"Endpoint=host:1", "host:1"},
      {"Endpoint   =   host:1\n", "host:1"},
      {"endpoint = host:1", std::nullopt},
      {"ENDPOINT = host:1", std::nullopt},
      {"Endpoint = a:1\nEndpoint = b:2", "a:1"},
      {"# Endpoint = c:3 (commented out)", "c:3"},
      {"XEndpoint=a:1", "a:1"},
      {"Endpoint =\n  host:1", "host:1"},
      {"Endpoint = ", std::nullopt},
      {"", std::nullopt},
      {"Endpoint=" + std::string(1 << 20, 'a'), std::string(1 << 20, 'a')},
  };
  for (const auto& [text, expected] : endpoints) {
    // The added message is cut to 40 characters because one of the inputs is a megabyte long.
    EXPECT_EQ(extractEndpoint(text), expected) << text.substr(0, 40);
  }
  const std::pair<std::string, std::optional<std::string>> dns[] = {
      {"DNS = 10.7.0.1, 10.7.0.2", "10.7.0.1"},
      {"DNS=10.7.0.1\r\nMTU = 1420", "10.7.0.1"},
      {"DNS = 1.1.1.1 8.8.8.8", "1.1.1.1"},
      {"DNS = fd00::1,10.0.0.1", "fd00::1"},
      {"DNS = resolver.example", "resolver.example"},
      {"dns = 1.1.1.1", std::nullopt},
      {"[Interface]\nAddress = 10.7.0.2/32\n", std::nullopt},
  };
  for (const auto& [text, expected] : dns) {
    // The outer parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((WireguardServerConfig{"s", "", text}.dnsServer()), expected) << text;
  }
}

TEST_F(WireguardConfigTest, ServerAddressPrefersTheEndpointThenTheConfigText) {
  EXPECT_EQ((WireguardServerConfig{"s", "e:1", "Endpoint = c:2"}.serverAddress()), "e:1");
  EXPECT_EQ((WireguardServerConfig{"s", "", "Endpoint = c:2"}.serverAddress()), "c:2");
  // Nothing found is std::nullopt, not an empty string, so callers can tell the two apart.
  EXPECT_EQ((WireguardServerConfig{"s", "", "[Peer]"}.serverAddress()), std::nullopt);

  WireguardConfigResponse none;
  EXPECT_EQ(none.serverAddress(), std::nullopt);
  EXPECT_EQ(none.legacyConfig(), std::nullopt);
  auto two = WireguardConfigResponse::fromJson(
      {{"configs", Json::array({{{"endpoint", ""}, {"config", "Endpoint = first:1"}},
                                {{"endpoint", "second:2"}, {"config", "x"}}})}});
  // The first entry decides, although the second is the one with an endpoint member. Its own
  // endpoint is empty, so the address comes from its text.
  EXPECT_EQ(two.serverAddress(), "first:1");
}

}  // namespace
}  // namespace corvanta
