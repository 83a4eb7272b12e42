// The WireGuard configuration answer: real keys, lab-only routes, access.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "api_client.h"
#include "clock.h"
#include "crypto.h"

namespace corvanta::devserver {
namespace {

using Section = std::map<std::string, std::string>;

// A strict reader of wg-quick text: two known sections, "Key = Value" lines,
// no key twice, nothing else. Fails the test on anything unexpected.
std::map<std::string, Section> ReadWgQuick(const std::string& text) {
  static const std::map<std::string, std::set<std::string>> kKeys = {
      {"Interface", {"PrivateKey", "Address", "DNS", "ListenPort", "MTU"}},
      {"Peer", {"PublicKey", "Endpoint", "AllowedIPs", "PersistentKeepalive", "PresharedKey"}},
  };
  std::map<std::string, Section> out;
  std::istringstream lines(text);
  std::string line, section;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Drops the brackets: "[Peer]" has six characters, and four from position 1 give "Peer".
      section = line.substr(1, line.size() - 2);
      EXPECT_TRUE(kKeys.count(section)) << line;
      EXPECT_FALSE(out.count(section)) << "second " << line;
      // Creates the section even if no key follows, so a second header of the same name is
      // noticed.
      out[section];
      continue;
    }
    const auto eq = line.find(" = ");
    EXPECT_NE(eq, std::string::npos) << line;
    if (eq == std::string::npos || section.empty()) continue;
    const std::string key = line.substr(0, eq);
    EXPECT_TRUE(kKeys.at(section).count(key)) << "unexpected " << key;
    EXPECT_FALSE(out[section].count(key)) << "second " << key;
    // Skips the three characters of " = ". The split is at the first such match, and the "="
    // padding of a base64 key has no spaces round it, so it stays in the value.
    out[section][key] = line.substr(eq + 3);
  }
  return out;
}

// True when every address of `cidr` lies inside 10.7.0.0/16.
bool InsideLab(const std::string& cidr) {
  const auto slash = cidr.find('/');
  in_addr addr{};
  if (slash == std::string::npos || inet_pton(AF_INET, cidr.substr(0, slash).c_str(), &addr) != 1) {
    return false;
  }
  return std::stoi(cidr.substr(slash + 1)) >= 16 && (ntohl(addr.s_addr) >> 16) == ((10u << 8) | 7u);
}

class DevserverConfigTest : public ::testing::Test {
 protected:
  // Derives the public key from the private key file in the server's state directory, so the
  // config is checked against the key on disk. The "?" cannot equal a base64 key, so a failed
  // derivation fails the comparison.
  std::string LabServerPublicKey() const {
    std::ifstream in(server_.state_dir() + "/lab-wg.key");
    std::string key;
    in >> key;
    return WireguardPublicKey(key).value_or("?");
  }

  DevserverProcess server_;
  // Declared after server_, whose port and CA path it reads while being built.
  ApiClient api_{server_};
};

TEST_F(DevserverConfigTest, AnswerIsWgQuickTextWithARealKeyPairAndLabRoutesOnly) {
  const std::string token = api_.Bootstrap("dev-1");
  const Reply reply = api_.Get("/api/wireguard/config", token);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json answer = reply.json();
  const std::string text = answer["config"];
  // Fatal, because the checks that follow index the first entry.
  ASSERT_EQ(answer["configs"].size(), 1u);
  EXPECT_EQ(answer["configs"][0]["config"], text);
  EXPECT_FALSE(answer.contains("access_mode"));  // only when set

  auto config = ReadWgQuick(text);
  Section& iface = config["Interface"];
  Section& peer = config["Peer"];
  // Outside the lab nothing in a config leads past loopback.
  EXPECT_EQ(iface["DNS"], "127.0.0.1");
  EXPECT_TRUE(InsideLab(iface["Address"])) << iface["Address"];
  EXPECT_EQ(iface["Address"].substr(iface["Address"].find('/')), "/32");
  EXPECT_EQ(peer["Endpoint"], "127.0.0.1:51820");
  EXPECT_EQ(peer["Endpoint"], answer["configs"][0]["endpoint"]);
  EXPECT_EQ(peer["PublicKey"], LabServerPublicKey());
  std::istringstream nets(peer["AllowedIPs"]);
  std::string net;
  int count = 0;
  while (std::getline(nets >> std::ws, net, ',')) {
    EXPECT_TRUE(InsideLab(net)) << net;
    ++count;
  }
  // An empty list would skip the loop and pass unchecked.
  EXPECT_GT(count, 0);

  // The private key is a real Curve25519 key whose public half is the one the
  // server registers for this device.
  const auto public_key = WireguardPublicKey(iface["PrivateKey"]);
  ASSERT_TRUE(public_key) << iface["PrivateKey"];
  const Json device = server_.State()["devices"][0];
  EXPECT_EQ(device["public_key"], *public_key);
  // The state lists the bare address, so the prefix is added before comparing.
  EXPECT_EQ(device["address"].get<std::string>() + "/32", iface["Address"]);
}

TEST_F(DevserverConfigTest, EachDeviceKeepsItsOwnKeyAndAddress) {
  const std::string a = api_.Bootstrap("dev-a");
  const std::string b = api_.Bootstrap("dev-b");
  const std::string first = api_.Get("/api/wireguard/config", a).json()["config"];
  // Asking twice must give the same text, so keys are not made anew for each request.
  EXPECT_EQ(api_.Get("/api/wireguard/config", a).json()["config"], first);
  auto mine = ReadWgQuick(first);
  auto theirs = ReadWgQuick(api_.Get("/api/wireguard/config", b).json()["config"]);
  EXPECT_NE(mine["Interface"]["PrivateKey"], theirs["Interface"]["PrivateKey"]);
  EXPECT_NE(mine["Interface"]["Address"], theirs["Interface"]["Address"]);
}

TEST_F(DevserverConfigTest, AccessModeAndExpiryAreAnsweredAndEnforced) {
  struct Case {
    const char* mode;
    const char* error_after_expiry;
  };
  // The refusal after expiry depends on the mode that ran out, so each mode is paired with its own
  // code.
  const Case cases[] = {{"limited_telegram", "TELEGRAM_LINK_REQUIRED"},
                        {"full", "WINTER_DAYS_REQUIRED"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string token = api_.Bootstrap("dev-" + std::to_string(n++));
    // Read from the server inside the loop: the first case moves its clock two hours on, so an
    // expiry based on the local clock would already be past in the second.
    const auto now = ServerNow(server_);
    const std::string expires = FormatIso8601(now + std::chrono::hours(1));
    server_.SetAccess({{"device_id", api_.DeviceId(token)},
                       {"access_mode", c.mode},
                       {"access_expires_at", expires}});
    const Json config = api_.Get("/api/wireguard/config", token).json();
    EXPECT_EQ(config["access_mode"], c.mode);
    EXPECT_EQ(config["access_expires_at"], expires);

    // Two hours against an expiry of one hour puts the server an hour past it.
    server_.AdvanceClock(std::chrono::hours(2));
    const Reply expired = api_.Get("/api/wireguard/config", token);
    EXPECT_EQ(expired.status, 403) << c.mode;
    EXPECT_EQ(expired.json()["error"], c.error_after_expiry);
  }
}

}  // namespace
}  // namespace corvanta::devserver
