// Pure pieces of the stand-in: time texts, the address pool, key derivation,
// command line and fault descriptions.
#include <gtest/gtest.h>

#include "clock.h"
#include "control.h"
#include "crypto.h"
#include "faults.h"
#include "lab_wireguard.h"
#include "options.h"

namespace corvanta::devserver {
namespace {

// Accepted texts are normalised to UTC and printed back. An offset is subtracted: midnight at
// +03:00 is 21:00 the day before, and midnight at -0130 is 01:30 the same day. Fractions are cut,
// not rounded, so 56.789 seconds becomes 56.
TEST(Iso8601, ParsesZonesAndFractionsAndRefusesZoneless) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: refused
  };
  // The refused texts cover a missing zone, 29 February in a year that is not a leap year (2024
  // above is one), a space in place of the T, hour 24, and plain words.
  const Case cases[] = {
      {"2030-01-01T00:00:00Z", "2030-01-01T00:00:00Z"},
      {"2030-01-01T00:00:00+03:00", "2029-12-31T21:00:00Z"},
      {"2030-01-01T00:00:00-0130", "2030-01-01T01:30:00Z"},
      {"2024-02-29T12:34:56.789Z", "2024-02-29T12:34:56Z"},
      {"2030-01-01T00:00:00", nullptr},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2030-01-01 00:00:00Z", nullptr},
      {"2030-01-01T24:00:00Z", nullptr},
      {"soon", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseIso8601(c.text);
    if (!c.utc) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      // ASSERT leaves the test here, since the next line dereferences the optional.
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(FormatIso8601(*parsed), c.utc) << c.text;
    }
  }
}

// The pool hands out the lowest free host address. With .1 taken by the server the first client
// gets .2, and with .2 and .3 in use the next gets .4.
TEST(AddressPool, SkipsServerAndUsedAddressesAndEndsAtBroadcast) {
  EXPECT_EQ(AllocateAddress("10.7.0.0/24", "10.7.0.1", {}), "10.7.0.2");
  EXPECT_EQ(AllocateAddress("10.7.0.0/24", "10.7.0.1", {"10.7.0.2", "10.7.0.3"}), "10.7.0.4");
  // A /30 holds two hosts: the server and one client.
  EXPECT_EQ(AllocateAddress("10.7.0.0/30", "10.7.0.1", {}), "10.7.0.2");
  EXPECT_EQ(AllocateAddress("10.7.0.0/30", "10.7.0.1", {"10.7.0.2"}), std::nullopt);
  // A subnet without a prefix length gives no address, not a guessed size.
  EXPECT_EQ(AllocateAddress("10.7.0.0", "10.7.0.1", {}), std::nullopt);
}

TEST(WireguardKeys, DerivesTheCurve25519PublicKey) {
  // RFC 7748, section 6.1 (Alice).
  const std::string private_key =
      Base64(*Base64Decode("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="));
  EXPECT_EQ(WireguardPublicKey(private_key), "hSSqTFlhy2H6d44vyB32Bv8/Qq4eCAn817BpdrrmEmo=");
  EXPECT_EQ(WireguardPublicKey("not a key"), std::nullopt);
  // This is valid Base64 but decodes to five bytes, while a Curve25519 key has 32.
  EXPECT_EQ(WireguardPublicKey(Base64("short")), std::nullopt);

  // A generated pair must agree with the derivation checked above, and a second call must give a
  // different private key.
  const auto pair = GenerateWireguardKeyPair();
  EXPECT_EQ(WireguardPublicKey(pair.private_key), pair.public_key);
  EXPECT_NE(GenerateWireguardKeyPair().private_key, pair.private_key);
}

TEST(CommandLine, ControlInterfaceStaysOnLoopback) {
  bool help = false;
  auto ok = ParseOptions({"--state-dir", "/tmp/x", "--listen", "127.0.0.1:0", "--control",
                          "[::1]:9000", "--netns-listen", "lab-cli=127.0.0.1:8443", "--lab"},
                         help);
  // The message is evaluated just when the assertion fails. That matters because std::get for the
  // string would throw while the variant holds Options.
  ASSERT_TRUE(std::holds_alternative<Options>(ok)) << std::get<std::string>(ok);
  const auto& options = std::get<Options>(ok);
  // The brackets around an IPv6 host are syntax and are stripped: "[::1]:9000" becomes host "::1"
  // and port 9000.
  EXPECT_EQ(options.control->host, "::1");
  EXPECT_EQ(options.control->port, 9000);
  EXPECT_EQ(options.netns_listen.at(0).netns, "lab-cli");
  EXPECT_TRUE(options.lab);

  // The control cases refuse a wildcard, a host name (even localhost) and a LAN address. The
  // others lack --state-dir, put a path into the namespace name, or use a port above 65535.
  const std::vector<std::vector<std::string>> refused = {
      {"--state-dir", "/tmp/x", "--control", "0.0.0.0:9000"},
      {"--state-dir", "/tmp/x", "--control", "localhost:9000"},
      {"--state-dir", "/tmp/x", "--control", "192.168.1.2:9000"},
      {"--listen", "127.0.0.1:0"},
      {"--state-dir", "/tmp/x", "--netns-listen", "../etc=127.0.0.1:1"},
      {"--state-dir", "/tmp/x", "--listen", "127.0.0.1:99999"},
  };
  for (const auto& args : refused) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseOptions(args, help))) << args.back();
  }
}

TEST(CommandLine, TheApiListensOnLoopbackOrOnTheLabsOwnAddress) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  const Case cases[] = {
      {{"--listen", "127.0.0.1:0"}, true},
      {{"--listen", "127.0.0.2:8443"}, true},
      {{"--listen", "[::1]:8443"}, true},
      {{"--listen", "10.7.254.1:8443", "--lab"}, true},
      {{"--lab", "--listen", "10.7.254.1:8443"}, true},
      {{"--listen", "10.7.254.1:8443"}, false},
      {{"--listen", "0.0.0.0:8443"}, false},
      {{"--listen", "[::]:8443"}, false},
      {{"--listen", "192.168.1.2:8443", "--lab"}, false},
      {{"--listen", "0.0.0.0:8443", "--lab"}, false},
      {{"--listen", "localhost:8443"}, false},
  };
  for (const auto& c : cases) {
    // --state-dir is required, so it is put before the arguments of each case; otherwise they
    // would be refused for that reason.
    std::vector<std::string> args = {"--state-dir", "/tmp/x"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    bool help = false;
    auto parsed = ParseOptions(args, help);
    EXPECT_EQ(std::holds_alternative<Options>(parsed), c.accepted) << c.args[1];
  }
}

// The --lab switch picks the DNS server and the default endpoint together. --lab-endpoint then
// replaces the endpoint alone: with --lab and port 6000 the DNS server is still 10.7.0.1.
TEST(CommandLine, ConfigsNameLoopbackOutsideTheLab) {
  struct Case {
    std::vector<std::string> args;
    const char* dns;
    const char* endpoint;  // nullptr: refused
  };
  const Case cases[] = {
      {{}, "127.0.0.1", "127.0.0.1:51820"},
      {{"--lab-endpoint", "127.0.0.1:5555"}, "127.0.0.1", "127.0.0.1:5555"},
      {{"--lab-endpoint", "10.7.254.1:51820"}, nullptr, nullptr},
      {{"--lab"}, "10.7.0.1", "10.7.254.1:51820"},
      {{"--lab", "--lab-endpoint", "10.7.254.1:6000"}, "10.7.0.1", "10.7.254.1:6000"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--state-dir", "/tmp/x"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    bool help = false;
    auto parsed = ParseOptions(args, help);
    // A refused case holds an error text and no settings, so it must leave the loop before
    // std::get<Options>.
    if (!c.endpoint) {
      EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << args.back();
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    const LabSettings& lab = std::get<Options>(parsed).lab_settings;
    EXPECT_EQ(lab.dns, c.dns) << args.back();
    EXPECT_EQ(lab.endpoint, c.endpoint) << args.back();
    // The same values must reach the rendered text. The newline in the search pins the end of the
    // line, so port 5555 would not match a longer number that starts the same way.
    const std::string text = RenderClientConfig({"priv", "10.7.0.2", "pub"}, lab);
    EXPECT_NE(text.find(std::string("DNS = ") + c.dns + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Endpoint = ") + c.endpoint + "\n"), std::string::npos) << text;
  }
}

// The scheme word stays readable and the token after it is hashed; a value without "Bearer " is
// hashed whole. Requests with the same token can thus still be matched in the journal.
TEST(RequestJournal, KeepsTheAuthorizationAsAHash) {
  const std::string token = "tok-0123456789";
  EXPECT_EQ(JournalAuthorization("Bearer " + token), "Bearer sha256:" + Sha256Hex(token));
  EXPECT_EQ(JournalAuthorization(token), "sha256:" + Sha256Hex(token));
  EXPECT_EQ(JournalAuthorization("Bearer " + token).find(token), std::string::npos);
}

TEST(FaultDescription, RefusesIncompleteOrMistypedFaults) {
  // ParseFault reports a refusal by returning a string in place of a Fault. Each body here breaks
  // the one rule named beside it.
  const Json refused[] = {
      {{"kind", "status"}, {"path", "/api/me"}},                       // no status
      {{"kind", "explode"}, {"path", "/api/me"}},                      // unknown kind
      {{"kind", "close"}},                                             // no path
      {{"kind", "close"}, {"path", "api/me"}},                         // relative path
      {{"kind", "close"}, {"path", "/api/me"}, {"count", 0}},          // nothing to hit
      {{"kind", "delay"}, {"path", "/api/me"}, {"delay_ms", "1000"}},  // text delay
      {{"kind", "error"}, {"path", "/api/me"}},                        // no code
  };
  for (const auto& body : refused) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseFault(body))) << body.dump();
  }
  // A tls_stall fault is accepted without a path, unlike the close fault above. Its count becomes
  // the number of hits remaining.
  const auto stall = ParseFault({{"kind", "tls_stall"}, {"count", 2}});
  ASSERT_TRUE(std::holds_alternative<Fault>(stall));
  EXPECT_EQ(std::get<Fault>(stall).remaining, 2);
}

}  // namespace
}  // namespace corvanta::devserver
