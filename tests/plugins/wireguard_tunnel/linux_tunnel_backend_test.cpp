// The Linux backend's decisions without root: the exact commands it runs
// against a fake system.
#include "linux_tunnel_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>

namespace corvanta::plugins::wireguard {
namespace {

namespace contract = channels::wireguard_tunnel;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Checks which commands the Linux tunnel backend runs, in which order and with what input, against
// a fake system that needs no root. The fixture and the fake share one state object: tests set its
// fields to choose tools, failures or a handshake, and the fake records what the backend does and
// mimics links, rules and the daemon's socket. Start and Stop block until the backend's callback
// answers, while stages arrive through an observer and are collected under their own lock. Most
// tests start a tunnel, clear or slice the recorded commands, and compare the rest with an exact
// list.
const std::string kPrivate = "AAsWISw3Qk1YY255hI+apbC7xtHc5/L9CBMeKTQ/SlU=";
const std::string kPublic = "JTA7RlFcZ3J9iJOeqbS/ytXg6/YBDBciLThDTllkb3o=";

// A system of one network namespace, kept in a few fields.
class FakeSystem final : public LinuxSystem {
 public:
  // The backend owns the fake itself, so its state lives in a shared object that the test can
  // still read and change while the backend polls. The mutex guards the containers.
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> commands;  // argv joined by blanks
    // Runs parallel to commands: whatever records a command also adds one entry here, empty if
    // there is no input, so the same index gives a command and its standard input. New recording
    // code must keep the two in step.
    std::vector<std::string> inputs;
    std::vector<std::string> log;
    std::set<std::string> links;
    std::set<std::string> paths = {"/dev/net/tun"};
    std::set<std::string> tools = {"ip", "wg", "wireguard-go"};
    std::set<std::string> failing;  // commands (after the tool path) that fail
    bool net_admin = true;
    bool kernel = false;
    bool daemon_alive = false;
    // Unix time in seconds, with 0 for no handshake yet. UnixNow is fixed at 1000, so a value of
    // 1000 means a handshake that happened just now.
    int64_t handshake = 0;
    uint64_t tx = 0;
    // A multiset, because the same rule can be added more than once and each delete takes away a
    // single copy.
    std::multiset<std::string> rules;
  };
  explicit FakeSystem(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  std::optional<std::string> FindTool(std::string_view name) override {
    std::lock_guard lock(s_->mutex);
    if (!s_->tools.count(std::string(name))) return std::nullopt;
    return (name == "ip" ? "/usr/sbin/" : "/usr/bin/") + std::string(name);
  }
  bool HasNetAdmin() override { return s_->net_admin; }
  ToolResult Run(const std::vector<std::string>& argv, const std::string& input) override {
    std::lock_guard lock(s_->mutex);
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    // Recorded before the outcome is decided, so commands that fail also appear in the list.
    s_->commands.push_back(line);
    s_->inputs.push_back(input);
    // For "/usr/sbin/ip link show dev wg0" this gives the tool "ip" and the rest "link show dev
    // wg0". The branches below match on these two, and a command none of them handles succeeds
    // with empty output.
    const std::string tool = argv[0].substr(argv[0].rfind('/') + 1);
    const std::string rest = line.substr(line.find(' ') + 1);
    if (s_->failing.count(tool + " " + rest)) return {2, "RTNETLINK answers: File exists\n"};
    if (tool == "ip" && rest.rfind("link add dev ", 0) == 0) {
      // Without kernel support adding the link fails, which is what sends the backend to
      // wireguard-go. In these link commands argv[4] is the interface name, as in ip, link, add,
      // dev, wg0.
      if (!s_->kernel) return {2, "Error: Unknown device type.\n"};
      s_->links.insert(argv[4]);
      return {0, ""};
    }
    if (tool == "ip" && rest.rfind("link show dev ", 0) == 0)
      return {s_->links.count(argv[4]) ? 0 : 1, ""};
    if (tool == "ip" && rest.rfind("link del dev ", 0) == 0) {
      s_->links.erase(argv[4]);
      s_->daemon_alive = false;  // wireguard-go ends with its link
      s_->paths.erase("/var/run/wireguard/" + argv[4] + ".sock");
      return {0, ""};
    }
    // Rules as "-4 not fwmark 51820 table 51820", one entry per rule.
    if (tool == "ip" && argv.size() > 3 && argv[2] == "rule") {
      const std::string family = argv[1];
      // The offset 9 skips "rule " and the four characters of "add " or "del ". So "-4 rule add
      // table main suppress_prefixlength 0" is stored as "-4 table main suppress_prefixlength 0",
      // and the matching delete finds the same text.
      const std::string rule = family + " " + rest.substr(rest.find("rule ") + 9);
      if (argv[3] == "add") {
        s_->rules.insert(rule);
      } else if (argv[3] == "del") {
        auto at = s_->rules.find(rule);
        // Deleting a rule that is not there fails, as with the real tool, so a caller can tell
        // when no copy is left.
        if (at == s_->rules.end()) return {2, "RTNETLINK answers: No such file or directory"};
        s_->rules.erase(at);
      } else if (argv[3] == "show") {
        std::string out;
        for (const auto& r : s_->rules) {
          // Lists the rules of one address family whose text contains the command's last argument.
          // If that is 51820, the fwmark rule is listed and the suppress_prefixlength rule is not.
          if (r.rfind(family, 0) == 0 && r.find(argv.back()) != r.npos) out += r + "\n";
        }
        return {0, out};
      }
      return {0, ""};
    }
    if (tool == "wg" && argv.size() == 4 && argv[1] == "show") {
      if (!s_->links.count(argv[2])) return {1, "Unable to access interface"};
      if (argv[3] == "latest-handshakes")
        return {0, kPublic + "\t" + std::to_string(s_->handshake) + "\n"};
      if (argv[3] == "transfer") return {0, kPublic + "\t0\t" + std::to_string(s_->tx) + "\n"};
      // The mark in hexadecimal, as wg prints it: 0xca6c is 51820.
      if (argv[3] == "fwmark") return {0, "0xca6c\n"};
    }
    return {0, ""};
  }
  std::optional<pid_t> Spawn(const std::vector<std::string>& argv) override {
    std::lock_guard lock(s_->mutex);
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    s_->commands.push_back("spawn " + line);
    s_->inputs.emplace_back();
    // The daemon, its link and its control socket all appear at once, so a backend waiting for the
    // socket finds it on its first look. The last argument is the interface name.
    s_->daemon_alive = true;
    s_->links.insert(argv.back());
    s_->paths.insert("/var/run/wireguard/" + argv.back() + ".sock");
    return 4242;
  }
  bool ChildAlive(pid_t) override { return s_->daemon_alive; }
  // Ends only the process. The link and the socket disappear through "ip link del", so a backend
  // that skipped that command would leave them behind for the tests to find.
  void EndChild(pid_t, std::chrono::milliseconds) override {
    std::lock_guard lock(s_->mutex);
    s_->commands.push_back("end wireguard-go");
    s_->inputs.emplace_back();
    s_->daemon_alive = false;
  }
  bool Exists(const std::string& path) override {
    std::lock_guard lock(s_->mutex);
    return s_->paths.count(path) > 0;
  }
  void RemoveStaleSocket(const std::string& path) override {
    std::lock_guard lock(s_->mutex);
    s_->paths.erase(path);
  }
  bool WriteFile(const std::string& path, const std::string& text) override {
    std::lock_guard lock(s_->mutex);
    s_->commands.push_back("write " + path + " " + text);
    s_->inputs.emplace_back();
    return true;
  }
  // A fixed time keeps the age of a handshake the same however long a test runs.
  int64_t UnixNow() override { return 1000; }
  void Log(std::string_view line) override {
    std::lock_guard lock(s_->mutex);
    s_->log.emplace_back(line);
  }

 private:
  std::shared_ptr<Shared> s_;
};

std::string LabConfig(const std::string& extra_interface = {},
                      const std::string& allowed = "10.7.0.0/24") {
  return "[Interface]\nPrivateKey = " + kPrivate + "\nAddress = 10.7.0.2/32\n" + extra_interface +
         "\n[Peer]\nPublicKey = " + kPublic +
         "\nEndpoint = 10.7.254.1:51820\nAllowedIPs = " + allowed + "\nPersistentKeepalive = 25\n";
}

class LinuxBackendTest : public ::testing::Test {
 protected:
  LinuxBackendTest() {
    LinuxTunnelOptions options;
    // Intervals of a few milliseconds let the tests see a handshake or a dead daemon without long
    // waits.
    options.poll_interval = std::chrono::milliseconds(5);
    options.first_poll = std::chrono::milliseconds(1);
    backend_ = std::make_unique<LinuxTunnelBackend>(std::make_unique<FakeSystem>(sys_), options);
    backend_->SetStageObserver([this](Stage s) {
      // The observer may run on another thread than the test, so the list is locked here and
      // copied out under the same lock in Stages.
      std::lock_guard lock(stages_mutex_);
      stages_.push_back(std::string(contract::StageName(s)));
    });
    backend_->Initialize({"wg0", "Corvanta", "group.halvex.corvanta"});
  }

  std::optional<BackendError> Start(const std::string& text) {
    auto parsed = ParseWgQuick(text);
    EXPECT_TRUE(std::holds_alternative<WgQuickConfig>(parsed));
    // The promise turns the backend's callback into a blocking call, and the capture by reference
    // holds because this function does not return before the callback has run. An empty result
    // means success. The callback must come from another thread or from within Start itself, or
    // the wait would not end.
    std::promise<std::optional<BackendError>> done;
    backend_->Start(std::get<WgQuickConfig>(parsed), "10.7.254.1",
                    [&](std::optional<BackendError> e) { done.set_value(std::move(e)); });
    return done.get_future().get();
  }
  std::optional<BackendError> Stop() {
    std::promise<std::optional<BackendError>> done;
    backend_->Stop([&](std::optional<BackendError> e) { done.set_value(std::move(e)); });
    return done.get_future().get();
  }
  // Commands after the first one that matches `from`, tool paths shortened.
  std::vector<std::string> Commands(const std::string& from = {}) {
    std::lock_guard lock(sys_->mutex);
    std::vector<std::string> out;
    // The matching command is itself part of the result, and if nothing matches the list is empty.
    // Queries containing " show " are left out because polling repeats them a varying number of
    // times, which would make exact comparisons depend on timing.
    bool on = from.empty();
    for (std::string c : sys_->commands) {
      for (const char* dir : {"/usr/sbin/", "/usr/bin/"}) {
        for (std::size_t p; (p = c.find(dir)) != std::string::npos;) c.erase(p, std::strlen(dir));
      }
      if (!on && c.find(from) != std::string::npos) on = true;
      if (on && c.find(" show ") == std::string::npos) out.push_back(c);
    }
    return out;
  }
  void ClearCommands() {
    std::lock_guard lock(sys_->mutex);
    // Both lists are cleared together to keep their indices paired.
    sys_->commands.clear();
    sys_->inputs.clear();
  }
  std::vector<std::string> Stages() {
    std::lock_guard lock(stages_mutex_);
    return stages_;
  }
  bool WaitForStage(const std::string& stage) {
    // Looks only at the latest stage, once per millisecond for about two seconds, so a stage that
    // is quickly replaced by another can be missed. Use it for stages that last.
    for (int i = 0; i < 2000; ++i) {
      auto s = Stages();
      if (!s.empty() && s.back() == stage) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Declared before the backend so that the backend is destroyed first, while the shared state,
  // the stage list and its mutex still exist for any late callback.
  std::shared_ptr<FakeSystem::Shared> sys_ = std::make_shared<FakeSystem::Shared>();
  std::mutex stages_mutex_;
  std::vector<std::string> stages_;
  std::unique_ptr<LinuxTunnelBackend> backend_;
};

TEST_F(LinuxBackendTest, UserspaceStartSetsUpByToolsWithTheKeysOnStandardInputOnly) {
  ASSERT_EQ(Start(LabConfig("DNS = 10.7.0.1\n")), std::nullopt);
  // The first command fails because the fake has no kernel support, and the daemon is spawned in
  // its place. From there the order is configuration, address, link up and then the route.
  EXPECT_THAT(
      Commands("link add"),
      ElementsAre("ip link add dev wg0 type wireguard", "spawn wireguard-go -f wg0",
                  "wg setconf wg0 /dev/stdin", "ip -4 address add 10.7.0.2/32 dev wg0",
                  "ip link set dev wg0 mtu 1420 up", "ip -4 route add 10.7.0.0/24 dev wg0"));
  std::lock_guard lock(sys_->mutex);
  for (std::size_t i = 0; i < sys_->commands.size(); ++i) {
    const std::string& c = sys_->commands[i];
    EXPECT_THAT(c, Not(HasSubstr(kPrivate)));
    // Tools must be run by absolute path, so the "spawn " mark of six characters is cut off before
    // the first character is checked. The "end" and "write" entries are notes of the fake and
    // carry no tool path.
    const std::string tool = c.rfind("spawn ", 0) == 0 ? c.substr(6) : c;
    if (c.rfind("end ", 0) != 0 && c.rfind("write ", 0) != 0) {
      EXPECT_EQ(tool[0], '/') << c;
    }
    // Command lines can be read by other users in the process list, so the private key may appear
    // only in the standard input of setconf, and neither in a command, another input nor the log.
    if (c.find("setconf") != std::string::npos) {
      EXPECT_THAT(sys_->inputs[i], HasSubstr("PrivateKey = " + kPrivate));
    } else {
      EXPECT_THAT(sys_->inputs[i], Not(HasSubstr(kPrivate)));
    }
  }
  for (const auto& line : sys_->log) EXPECT_THAT(line, Not(HasSubstr(kPrivate)));
  EXPECT_THAT(sys_->log, Contains(HasSubstr("neither systemd-resolved nor resolvconf")));
}

TEST_F(LinuxBackendTest, KernelAndUserspaceShareEverythingAfterTheLink) {
  ASSERT_EQ(Start(LabConfig()), std::nullopt);
  // Taken before Stop, so the list holds only set-up commands from setconf on and none of the
  // clean-up.
  auto userspace = Commands("wg setconf");
  ASSERT_EQ(Stop(), std::nullopt);
  // Without this the search for setconf below would find the first run again and compare it with
  // itself.
  ClearCommands();
  sys_->kernel = true;
  ASSERT_EQ(Start(LabConfig()), std::nullopt);
  EXPECT_THAT(Commands(), Not(Contains(HasSubstr("spawn"))));
  EXPECT_EQ(Commands("wg setconf"), userspace);
}

TEST_F(LinuxBackendTest, HandshakeMakesItConnectedAndStopRemovesEverything) {
  ASSERT_EQ(Start(LabConfig()), std::nullopt);
  // Thirty milliseconds cover several polls at an interval of five, so the stage is shown to stay
  // at "connecting" and not merely to start there.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Stages().back(), "connecting") << "up without a handshake";
  sys_->handshake = 1000;
  ASSERT_TRUE(WaitForStage("connected"));
  ClearCommands();
  ASSERT_EQ(Stop(), std::nullopt);
  // The link goes before the daemon is ended. This config has no default route and no DNS, so
  // nothing else has to be undone.
  EXPECT_THAT(Commands(), ElementsAre("ip link del dev wg0", "end wireguard-go"));
  EXPECT_THAT(Stages(),
              ElementsAre("preparing", "connecting", "connected", "disconnecting", "disconnected"));
  EXPECT_TRUE(sys_->links.empty());
  EXPECT_FALSE(sys_->paths.count("/var/run/wireguard/wg0.sock"));
  EXPECT_EQ(Stop(), std::nullopt) << "stopping nothing succeeds";
}

TEST_F(LinuxBackendTest, DefaultRouteGoesThroughAMarkedTableAndItsRulesLeaveOnStop) {
  ASSERT_EQ(Start(LabConfig("DNS = 10.7.0.1\n", "0.0.0.0/0, ::/0, 10.7.0.0/24")), std::nullopt);
  // The subnet goes into the main table, the two default routes into table 51820. Packets without
  // the mark are sent to that table, while the tunnel's own encrypted packets carry the mark and
  // so avoid looping back into it. The suppress_prefixlength 0 rule still lets the main table
  // answer for anything more specific than a default route.
  EXPECT_THAT(Commands("route add"),
              ElementsAre("ip -4 route add 10.7.0.0/24 dev wg0",
                          "ip -4 route add 0.0.0.0/0 dev wg0 table 51820",
                          "ip -4 rule add not fwmark 51820 table 51820",
                          "ip -4 rule add table main suppress_prefixlength 0",
                          "write /proc/sys/net/ipv4/conf/all/src_valid_mark 1",
                          "ip -6 route add ::/0 dev wg0 table 51820",
                          "ip -6 rule add not fwmark 51820 table 51820",
                          "ip -6 rule add table main suppress_prefixlength 0"));
  {
    std::lock_guard lock(sys_->mutex);
    auto setconf = std::find_if(sys_->commands.begin(), sys_->commands.end(),
                                [](const std::string& c) { return c.find("setconf") != c.npos; });
    // The mark given to WireGuard must equal the one in the rules, or its own packets would be
    // routed into the tunnel.
    EXPECT_THAT(sys_->inputs[setconf - sys_->commands.begin()], HasSubstr("FwMark = 51820\n"));
  }
  ClearCommands();
  ASSERT_EQ(Stop(), std::nullopt);
  // Rules are not tied to an interface and would outlive it, so they are deleted one by one. The
  // routes need no command of their own, since they vanish with the link.
  EXPECT_THAT(Commands(), ElementsAre("ip -4 rule del not fwmark 51820 table 51820",
                                      "ip -4 rule del table main suppress_prefixlength 0",
                                      "ip -6 rule del not fwmark 51820 table 51820",
                                      "ip -6 rule del table main suppress_prefixlength 0",
                                      "ip link del dev wg0", "end wireguard-go"));
}

TEST_F(LinuxBackendTest, DnsGoesToResolvedOrResolvconfAndIsRevertedOnStop) {
  const std::string config = LabConfig("DNS = 10.7.0.1, lab.test\n", "0.0.0.0/0");
  sys_->tools.insert("resolvconf");
  ASSERT_EQ(Start(config), std::nullopt);
  EXPECT_THAT(Commands("resolvconf -a"), Contains("resolvconf -a tun.wg0 -m 0 -x"));
  {
    std::lock_guard lock(sys_->mutex);
    auto at = std::find(sys_->commands.begin(), sys_->commands.end(),
                        "/usr/bin/resolvconf -a tun.wg0 -m 0 -x");
    ASSERT_NE(at, sys_->commands.end());
    EXPECT_EQ(sys_->inputs[at - sys_->commands.begin()], "nameserver 10.7.0.1\nsearch lab.test\n");
  }
  ASSERT_EQ(Stop(), std::nullopt);
  EXPECT_THAT(Commands("rule del"), Not(Contains(HasSubstr("resolvconf -a"))));
  EXPECT_THAT(Commands("resolvconf -a"), Contains("resolvconf -d tun.wg0 -f"));

  ClearCommands();
  sys_->tools.insert("resolvectl");
  // The socket goes in together with the tool. As resolvconf is still installed, this run also
  // shows that systemd-resolved is preferred when both are present.
  sys_->paths.insert("/run/systemd/resolve/io.systemd.Resolve");
  ASSERT_EQ(Start(config), std::nullopt);
  EXPECT_THAT(Commands("wg setconf"), Contains("resolvectl dns wg0 10.7.0.1"));
  // The "~." entry makes systemd-resolved send lookups for all other names to this link as well.
  EXPECT_THAT(Commands("wg setconf"), Contains("resolvectl domain wg0 lab.test ~."));
  EXPECT_THAT(Commands("wg setconf"), Not(Contains(HasSubstr("resolvconf"))));
  ClearCommands();
  ASSERT_EQ(Stop(), std::nullopt);
  EXPECT_THAT(Commands(), Contains("resolvectl revert wg0"));
}

TEST_F(LinuxBackendTest, RefusalsComeWithTheContractCodes) {
  sys_->net_admin = false;
  auto error = Start(LabConfig());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, contract::kErrorPermission);
  // The permission check has to come before any command, so a refused start leaves nothing to
  // undo.
  EXPECT_THAT(Commands(), IsEmpty());

  sys_->net_admin = true;
  // The fake has no kernel support, so without wireguard-go there is no way left to create the
  // link.
  sys_->tools.erase("wireguard-go");
  error = Start(LabConfig());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, contract::kErrorNativeMissing);
  sys_->tools.erase("wg");
  EXPECT_EQ(Start(LabConfig())->code, contract::kErrorNativeMissing);
  EXPECT_EQ(Stages().back(), "disconnected");
}

TEST_F(LinuxBackendTest, AFailedStepUndoesWhatWasDone) {
  // The entry must equal the tool name and arguments exactly; the fake then answers this one
  // command with exit code 2 and lets the others through.
  sys_->failing.insert("ip -4 route add 10.7.0.0/24 dev wg0");
  auto error = Start(LabConfig());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, contract::kErrorStartFailed);
  EXPECT_EQ(error->details, "ip route add");
  // The slice starts at the failed command, so a match here is clean-up after the failure and not
  // clearing done before the start.
  EXPECT_THAT(Commands("route add"), Contains("ip link del dev wg0"));
  EXPECT_THAT(Commands("route add"), Contains("end wireguard-go"));
  EXPECT_TRUE(sys_->links.empty());
  EXPECT_EQ(Stages().back(), "disconnected");
}

TEST_F(LinuxBackendTest, LeftoversOfACrashedRunAreClearedBeforeTheStart) {
  sys_->links.insert("wg0");
  // The state a run that ended without Stop would leave: the link and the two IPv4 rules of a
  // default route.
  sys_->rules = {"-4 not fwmark 51820 table 51820", "-4 table main suppress_prefixlength 0"};
  ASSERT_EQ(Start(LabConfig()), std::nullopt);
  auto commands = Commands();
  auto del = std::find(commands.begin(), commands.end(), "ip link del dev wg0");
  auto add = std::find(commands.begin(), commands.end(), "ip link add dev wg0 type wireguard");
  ASSERT_NE(del, commands.end());
  EXPECT_LT(del, add);
  // Only the commands before the new link is added are searched, which proves that the old rules
  // go first and not at some later point.
  EXPECT_THAT(std::vector<std::string>(commands.begin(), add),
              Contains("ip -4 rule del table main suppress_prefixlength 0"));
  EXPECT_THAT(sys_->log, Contains(HasSubstr("left by an earlier run")));
  EXPECT_THAT(sys_->rules, IsEmpty()) << "this config has no default route";
}

TEST_F(LinuxBackendTest, ADeadDaemonIsADropAndIsCleanedUp) {
  ASSERT_EQ(Start(LabConfig("", "0.0.0.0/0")), std::nullopt);
  sys_->handshake = 1000;
  ASSERT_TRUE(WaitForStage("connected"));
  ClearCommands();
  // Only the process is gone; the fake still has the link and a fresh handshake, so the loss has
  // to be noticed through ChildAlive.
  sys_->daemon_alive = false;  // kill -9
  ASSERT_TRUE(WaitForStage("disconnected"));
  // Read as soon as the stage arrives, so the clean-up has to be finished before "disconnected" is
  // reported.
  EXPECT_THAT(Commands(), Contains("ip -4 rule del not fwmark 51820 table 51820"));
  EXPECT_THAT(sys_->log, Contains(HasSubstr("wireguard-go process ended")));
  EXPECT_EQ(backend_->CurrentStage(), Stage::kDisconnected);
}

}  // namespace
}  // namespace corvanta::plugins::wireguard
