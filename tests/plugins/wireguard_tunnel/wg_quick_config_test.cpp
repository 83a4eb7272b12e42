/*
 * Checks the reader of wg-quick text from both sides: what it accepts and how the values come out,
 * and what it refuses and how the refusal is worded. Parse and Refuse wrap ParseWgQuick, whose
 * result is either a configuration or an error, and fail the test when the other one comes back.
 * The refused texts live in one table that two tests walk, one for line, key and reason, the other
 * for words the app would misread. Further tests cover the text written back out, IP addresses on
 * their own, and hook lines.
 */
#include "corvanta/plugins/wireguard_tunnel/wg_quick_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace corvanta::plugins::wireguard {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPrivate = "AAsWISw3Qk1YY255hI+apbC7xtHc5/L9CBMeKTQ/SlU=";
const std::string kPublic = "JTA7RlFcZ3J9iJOeqbS/ytXg6/YBDBciLThDTllkb3o=";
const std::string kPreshared = "SlVga3aBjJeirbjDztnk7/oFEBsmMTxHUl1oc36JlJ8=";

// The lab's own shape, with the keys above.
std::string LabConfig() {
  return "[Interface]\nPrivateKey = " + kPrivate +
         "\nAddress = 10.7.0.2/32\nDNS = 10.7.0.1\n\n[Peer]\nPublicKey = " + kPublic +
         "\nEndpoint = 10.7.254.1:51820\nAllowedIPs = 10.7.0.0/24\nPersistentKeepalive = 25\n";
}

// For texts that must be accepted. A refusal is recorded as a failure and an empty configuration
// returned, so the test goes on; callers assert the size of a list before they index into it.
WgQuickConfig Parse(const std::string& text) {
  auto result = ParseWgQuick(text);
  if (auto* error = std::get_if<WgQuickError>(&result)) {
    ADD_FAILURE() << "refused: " << error->message;
    return {};
  }
  return std::get<WgQuickConfig>(result);
}

// The counterpart for texts that must be refused: acceptance is the failure, and an empty error
// comes back.
WgQuickError Refuse(const std::string& text) {
  auto result = ParseWgQuick(text);
  if (auto* error = std::get_if<WgQuickError>(&result)) return *error;
  ADD_FAILURE() << "accepted:\n" << text;
  return {};
}

TEST(WgQuickConfigTest, ReadsTheLabConfig) {
  WgQuickConfig config = Parse(LabConfig());
  EXPECT_EQ(config.interface.private_key.base64, kPrivate);
  ASSERT_EQ(config.interface.addresses.size(), 1u);
  EXPECT_EQ(config.interface.addresses[0].ToString(), "10.7.0.2/32");
  ASSERT_EQ(config.interface.dns_servers.size(), 1u);
  EXPECT_EQ(config.interface.dns_servers[0].AddressText(), "10.7.0.1");
  ASSERT_EQ(config.peers.size(), 1u);
  const WgPeer& peer = config.peers[0];
  EXPECT_EQ(peer.public_key.base64, kPublic);
  EXPECT_EQ(peer.endpoint, "10.7.254.1:51820");
  ASSERT_EQ(peer.allowed_ips.size(), 1u);
  EXPECT_EQ(peer.allowed_ips[0].ToString(), "10.7.0.0/24");
  EXPECT_EQ(peer.persistent_keepalive, 25);
  EXPECT_FALSE(config.HasDefaultRoute(false));
}

TEST(WgQuickConfigTest, AcceptsTheFullKeySetInAnyCaseWithCommentsAndCrLf) {
  // Mixes what a hand-edited file may contain: CRLF line ends, section and key names in odd case,
  // an indented line, and comments on their own line and after a value. Address and AllowedIPs
  // appear twice in a section and add up instead of counting as repeats.
  const std::string text =
      "# made by hand\r\n[interface]\r\nprivatekey=" + kPrivate +
      "\r\n  ADDRESS = 10.7.0.5/24, fd00:7::5/64  # two\r\nAddress = 192.168.9.9\r\n"
      "Dns = 10.7.0.1, 2001:db8::53, corp.example, lab\r\nListenPort = 51821\r\nMTU = 1380\r\n"
      "FwMark = 0x1234\r\n\r\n[PEER]\r\nPublicKey = " +
      kPublic + "\r\nPresharedKey = " + kPreshared +
      "\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\nAllowedIPs = 10.9.8.7/16\r\n"
      "Endpoint = [2001:db8::1]:51820\r\nPersistentKeepalive = off\r\n"
      "[Peer]\r\nPublicKey = " +
      kPreshared + "\r\nEndpoint = vpn.example.com:443\r\nAllowedIPs = 10.1.0.0/16\r\n";
  WgQuickConfig config = Parse(text);
  std::vector<std::string> addresses;
  for (const auto& a : config.interface.addresses) addresses.push_back(a.ToString());
  // Interface addresses keep their host bits; allowed networks lose them.
  EXPECT_THAT(addresses, ElementsAre("10.7.0.5/24", "fd00:7::5/64", "192.168.9.9/32"));
  std::vector<std::string> dns;
  for (const auto& d : config.interface.dns_servers) dns.push_back(d.AddressText());
  // The DNS line is split by kind: entries that are IP addresses become servers, the remaining
  // names become search domains.
  EXPECT_THAT(dns, ElementsAre("10.7.0.1", "2001:db8::53"));
  EXPECT_THAT(config.interface.dns_search, ElementsAre("corp.example", "lab"));
  EXPECT_EQ(config.interface.listen_port, 51821);
  EXPECT_EQ(config.interface.mtu, 1380);
  EXPECT_EQ(config.interface.fwmark, 0x1234u);
  ASSERT_EQ(config.peers.size(), 2u);
  std::vector<std::string> allowed;
  for (const auto& n : config.peers[0].allowed_ips) allowed.push_back(n.ToString());
  EXPECT_THAT(allowed, ElementsAre("0.0.0.0/0", "::/0", "10.9.0.0/16"));
  EXPECT_EQ(config.peers[0].preshared_key->base64, kPreshared);
  // The value off leaves the keepalive unset; it is not stored as a number.
  EXPECT_FALSE(config.peers[0].persistent_keepalive);
  EXPECT_EQ(config.peers[1].endpoint, "vpn.example.com:443");
  EXPECT_TRUE(config.HasDefaultRoute(false));
  EXPECT_TRUE(config.HasDefaultRoute(true));
}

// Compares the whole text, so the order of the lines counts too. Address and DNS are left out
// because they are wg-quick's own keys, which wg setconf does not accept. The mark is set by hand
// here and comes out in decimal.
TEST(WgQuickConfigTest, SetconfTextCarriesKeysAndPeersButNoInterfaceAddresses) {
  WgQuickConfig config = Parse(LabConfig());
  config.interface.fwmark = 51820;
  EXPECT_EQ(config.ToSetconfText(), "[Interface]\nPrivateKey = " + kPrivate +
                                        "\nFwMark = 51820\n\n[Peer]\nPublicKey = " + kPublic +
                                        "\nAllowedIPs = 10.7.0.0/24\nEndpoint = "
                                        "10.7.254.1:51820\nPersistentKeepalive = 25\n");
}

TEST(WgQuickConfigTest, Ipv6TextsReadAndPrintCanonically) {
  // The longest run of zero groups becomes "::", and the first one wins a tie. 1:0:0:2::3 has runs
  // of two and three zeros, so the second is shortened; 1:0:0:2:0:0:3:4 has two runs of two, so
  // the first is. Hex digits come out in lower case, and a dotted tail turns into two groups: 10.7
  // is 0a07, printed as a07, and 0.1 is 1.
  const std::pair<const char*, const char*> cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"fe80::1:2", "fe80::1:2"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"::ffff:10.7.0.1", "::ffff:a07:1"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"1:0:0:2::3", "1:0:0:2::3"},
  };
  for (const auto& [text, canonical] : cases) {
    auto ip = ParseIpAddress(text);
    ASSERT_TRUE(ip) << text;
    EXPECT_EQ(ip->AddressText(), canonical) << text;
  }
  for (const char* bad :
       {"", ":", ":::", "1::2::3", "1:2:3:4:5:6:7:8:9", "12345::", "1:2:3:4:5:6:7::8", "g::1",
        "::1.2.3", "01.2.3.4", "1.2.3.256", "1.2.3.4.5", " 1.2.3.4", "[::1]", "fe80::1%eth0"}) {
    EXPECT_FALSE(ParseIpAddress(bad)) << bad;
  }
}

struct Refusal {
  const char* name;
  std::string text;
  // Counted from 1; 0 means the problem belongs to the text as a whole, such as a missing section
  // or key.
  int line;
  // Known keys are reported in their usual spelling, so listenport gives ListenPort. Unknown ones
  // come back in lower case, and a name with a blank in it, like Private Key, is reported as
  // empty.
  std::string key;
  // A part of the expected message, not all of it.
  std::string why;
};

std::vector<Refusal> Refusals() {
  const std::string iface = "[Interface]\nPrivateKey = " + kPrivate + "\nAddress = 10.7.0.2/32\n";
  const std::string peer = "[Peer]\nPublicKey = " + kPublic + "\nAllowedIPs = 10.7.0.0/24\n";
  // Some rows turn on a detail. Stray bits: V differs from the U it replaces just in the two low
  // bits that base64 leaves unused at this place, and they must be zero. Bad public key: 44
  // characters, but an A where the padding belongs. Nul byte: the explicit length of 12 keeps the
  // string from ending at the zero, and the split literal keeps \0 from swallowing the two digits
  // after it. Too large: the filler is a comment, so the size alone is at fault.
  return {
      {"empty text", "", 0, "", "no [Interface] section"},
      {"no peer", iface, 0, "", "no [Peer] section"},
      {"no private key", "[Interface]\nAddress = 10.7.0.2\n" + peer, 0, "PrivateKey", "missing"},
      {"no address", "[Interface]\nPrivateKey = " + kPrivate + "\n" + peer, 0, "Address",
       "missing"},
      {"peer without key", iface + "[Peer]\nAllowedIPs = 10.7.0.0/24\n", 0, "PublicKey", "missing"},
      {"key before a section", "PrivateKey = " + kPrivate + "\n" + iface + peer, 1, "",
       "outside any section"},
      {"unknown section", iface + "[Tunnel]\n" + peer, 4, "", "unknown section"},
      {"second interface", iface + "[Interface]\n" + peer, 4, "", "second [Interface]"},
      {"unknown key", iface + "Table = off\n" + peer, 4, "table", "unknown key"},
      {"peer key in interface", iface + "Endpoint = 1.2.3.4:5\n" + peer, 4, "endpoint",
       "unknown key"},
      {"odd key is not echoed", iface + "Private Key = x\n" + peer, 4, "", "unknown key"},
      {"not a key line", iface + "just words\n" + peer, 4, "", "not a key = value line"},
      {"repeated key", iface + "ListenPort = 1\nlistenport = 2\n" + peer, 5, "ListenPort",
       "repeated"},
      {"empty value", iface + "MTU =\n" + peer, 4, "MTU", "empty value"},
      {"short key", "[Interface]\nPrivateKey = " + kPrivate.substr(1) + "\n", 2, "PrivateKey",
       "base64 key"},
      {"key with stray bits", "[Interface]\nPrivateKey = " + kPrivate.substr(0, 42) + "V=\n", 2,
       "PrivateKey", "base64 key"},
      {"bad public key", iface + "[Peer]\nPublicKey = " + kPublic.substr(0, 43) + "A\n", 5,
       "PublicKey", "base64 key"},
      {"bad preshared key", iface + peer + "PresharedKey = abc\n", 7, "PresharedKey", "base64 key"},
      {"bad address", iface + "Address = 10.7.0.300/32\n" + peer, 4, "Address", "IP addresses"},
      {"bad prefix", iface + "Address = 10.7.0.3/33\n" + peer, 4, "Address", "IP addresses"},
      {"empty list entry", iface + peer + "AllowedIPs = 10.0.0.0/8,\n", 7, "AllowedIPs",
       "IP networks"},
      {"bad dns", iface + "DNS = 10.7.0.1, bad_name!\n" + peer, 4, "DNS", "domain names"},
      {"port zero", iface + "ListenPort = 0\n" + peer, 4, "ListenPort", "port number"},
      {"port too big", iface + "ListenPort = 65536\n" + peer, 4, "ListenPort", "port number"},
      {"negative mtu", iface + "MTU = -1\n" + peer, 4, "MTU", "MTU"},
      {"tiny mtu", iface + "MTU = 100\n" + peer, 4, "MTU", "MTU"},
      {"bad fwmark", iface + "FwMark = 0x1ffffffff\n" + peer, 4, "FwMark", "mark"},
      {"endpoint without port", iface + peer + "Endpoint = 10.7.254.1\n", 7, "Endpoint",
       "endpoint"},
      {"endpoint port zero", iface + peer + "Endpoint = 10.7.254.1:0\n", 7, "Endpoint", "endpoint"},
      {"bare ipv6 endpoint", iface + peer + "Endpoint = 2001:db8::1:51820\n", 7, "Endpoint",
       "endpoint"},
      {"keepalive words", iface + peer + "PersistentKeepalive = soon\n", 7, "PersistentKeepalive",
       "seconds"},
      {"control character", iface + "MTU = 1400\x01\n" + peer, 4, "", "control character"},
      {"nul byte",
       iface +
           std::string("MTU = 14\0"
                       "00\n",
                       12) +
           peer,
       4, "", "control character"},
      {"too large", iface + peer + std::string(kMaxWgQuickTextSize, '#'), 0, "", "too large"},
  };
}

TEST(WgQuickConfigTest, RefusesWithLineKeyAndReasonButNeverAValue) {
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.name);
    WgQuickError error = Refuse(r.text);
    EXPECT_EQ(error.line, r.line);
    EXPECT_EQ(error.key, r.key);
    EXPECT_THAT(error.message, HasSubstr(r.why));
    if (r.line > 0) {
      EXPECT_THAT(error.message, HasSubstr("line " + std::to_string(r.line) + ": "));
    }
    // Values taken from the table's bad lines, whole or cut. None may turn up in a message,
    // whichever row caused it.
    for (const std::string& secret :
         {kPrivate, kPrivate.substr(1), kPublic.substr(0, 43), std::string("abc"),
          std::string("10.7.0.300"), std::string("bad_name"), std::string("soon")}) {
      EXPECT_THAT(error.message, Not(HasSubstr(secret)));
    }
  }
}

TEST(WgQuickConfigTest, HookLinesAreRefusedInAnySectionAndCase) {
  const std::string iface = "[Interface]\nPrivateKey = " + kPrivate + "\nAddress = 10.7.0.2/32\n";
  const std::string peer = "[Peer]\nPublicKey = " + kPublic + "\nAllowedIPs = 10.7.0.0/24\n";
  // What the text says on the left, the key the error must report on the right: case and
  // surrounding blanks do not hide a hook.
  const std::pair<const char*, const char*> hooks[] = {
      {"PreUp", "PreUp"},       {"postup", "PostUp"},         {"PREDOWN", "PreDown"},
      {"PostDown", "PostDown"}, {"saveConfig", "SaveConfig"}, {"  PostUp  ", "PostUp"},
  };
  for (const auto& [written, name] : hooks) {
    for (bool in_peer : {false, true}) {
      SCOPED_TRACE(std::string(written) + (in_peer ? " in [Peer]" : " in [Interface]"));
      const std::string line = std::string(written) + " = touch /tmp/owned\n";
      // The hook is the fourth line when it ends [Interface] and the seventh when it ends [Peer].
      WgQuickError error = Refuse(in_peer ? iface + peer + line : iface + line + peer);
      EXPECT_EQ(error.key, name);
      EXPECT_EQ(error.line, in_peer ? 7 : 4);
      EXPECT_THAT(error.message, HasSubstr("hook lines are not accepted"));
      EXPECT_THAT(error.message, Not(HasSubstr("touch")));
    }
  }
  // Even before any section, and with SaveConfig's harmless-looking value.
  EXPECT_EQ(Refuse("SaveConfig = false\n" + iface + peer).key, "SaveConfig");
}

// The app reads a permission problem into any of these words, so no
// refusal of a configuration may carry one.
TEST(WgQuickConfigTest, NoRefusalReadsAsAPermissionProblem) {
  // Covers the messages this table provokes, so a new kind of refusal needs a row in Refusals() to
  // be checked here.
  for (const Refusal& r : Refusals()) {
    std::string text = Refuse(r.text).message;
    // Lower-cases the message so that the search ignores case. The lambda takes an unsigned char
    // because tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"permission", "denied", "cancel", "not authorized", "user"}) {
      EXPECT_THAT(text, Not(HasSubstr(word))) << r.name;
    }
  }
}

}  // namespace
}  // namespace corvanta::plugins::wireguard
