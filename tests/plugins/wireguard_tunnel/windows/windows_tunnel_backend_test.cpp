// windows.h must come before the other system headers.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on
// The system headers name COM's "interface"; the configuration has a member
// of that name.
#undef interface

#include "windows_tunnel_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "service_control.h"
#include "tunnel_config_store.h"
#include "wg_quick_text.h"
#include "win_test_util.h"

namespace corvanta::plugins::wireguard {
namespace {

using host::testing::ProgramFolder;
using host::testing::ReadFileBytes;
using host::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPrivate = "AAsWISw3Qk1YY255hI+apbC7xtHc5/L9CBMeKTQ/SlU=";
// Covers both address families, a DNS line that mixes a server with a search domain, and the
// keepalive. The private key doubles as the preshared key, so one search of the sealed file for
// kPrivate covers both.
const std::string kConfig = "[Interface]\nPrivateKey = " + kPrivate +
                            "\nAddress = 10.7.0.2/32, fd00::2/128\nDNS = 10.7.0.1, corp.example\n"
                            "MTU = 1380\nListenPort = 51000\n[Peer]\nPublicKey = "
                            "JTA7RlFcZ3J9iJOeqbS/ytXg6/YBDBciLThDTllkb3o=\n"
                            "PresharedKey = " +
                            kPrivate +
                            "\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 10.7.254.1:51820\n"
                            "PersistentKeepalive = 25\n";

// A parse error is recorded as a non-fatal failure and an empty configuration comes back, so the
// calling test runs on and may report follow-on mismatches.
WgQuickConfig Parse(const std::string& text) {
  auto parsed = ParseWgQuick(text);
  if (auto* error = std::get_if<WgQuickError>(&parsed)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<WgQuickConfig>(parsed);
}

// Parses, writes and parses again, then compares the parsed forms rather than the texts, so layout
// may differ but these values may not. The second configuration has two peers, which catches a
// writer that keeps just one.
TEST(WgQuickTextTest, TheServiceGetsTheWholeConfigurationBack) {
  const std::string configs[] = {
      kConfig,
      "[Interface]\nPrivateKey = " + kPrivate +
          "\nAddress = 10.7.0.9/24\n[Peer]\nPublicKey = " + kPrivate +
          "\nAllowedIPs = 10.7.0.0/24\n[Peer]\nPublicKey = "
          "JTA7RlFcZ3J9iJOeqbS/ytXg6/YBDBciLThDTllkb3o=\nAllowedIPs = 192.168.5.0/24\n",
  };
  for (const std::string& text : configs) {
    WgQuickConfig first = Parse(text);
    std::string again = WgQuickText(first);
    WgQuickConfig second = Parse(again);
    EXPECT_EQ(second.ToSetconfText(), first.ToSetconfText()) << again;
    ASSERT_EQ(second.interface.addresses.size(), first.interface.addresses.size());
    for (size_t i = 0; i < first.interface.addresses.size(); ++i) {
      EXPECT_EQ(second.interface.addresses[i].ToString(), first.interface.addresses[i].ToString());
    }
    EXPECT_EQ(second.interface.dns_servers, first.interface.dns_servers);
    EXPECT_EQ(second.interface.dns_search, first.interface.dns_search);
    EXPECT_EQ(second.interface.mtu, first.interface.mtu);
  }
  EXPECT_THAT(WgQuickText(Parse(kConfig)), HasSubstr("DNS = 10.7.0.1, corp.example\nMTU = 1380\n"));
}

// Wine keeps no folder access lists, so the descriptor the store applies is
// what is checked.
TEST(TunnelConfigStoreTest, OnlySystemAndAdministratorsGetIn) {
  os::UniqueLocalMemory descriptor = AdminsOnlySecurityDescriptor();
  ASSERT_TRUE(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);  // nothing inherited from the parent
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
  // A descriptor with no DACL, or with a present but null one, lets everyone in, so both must fail
  // here. The loop below would also dereference the null pointer.
  ASSERT_TRUE(present && dacl);
  std::vector<std::string> entries;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The cast above fits this entry type. SidStart is the first word of a SID stored in place at
    // the end of the entry, so its address serves as the SID.
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &sid);
    std::string text;
    for (wchar_t* c = sid; c && *c; ++c) text += static_cast<char>(*c);
    LocalFree(sid);
    const bool full = allowed->Mask == GENERIC_ALL || allowed->Mask == FILE_ALL_ACCESS;
    // Both flags are needed: one passes the entry on to files, the other to subfolders. With just
    // one set the text is "S-1-5-18 full" and the match below fails.
    const bool inherited_below =
        (allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
        (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    entries.push_back(text + (full ? " full" : " partial") + (inherited_below ? " below" : ""));
  }
  // Local System first, then the built-in Administrators group. ElementsAre checks order and count
  // too, so an extra entry for another account fails the test.
  EXPECT_THAT(entries, ElementsAre("S-1-5-18 full below", "S-1-5-32-544 full below"));
  // An owner may by default rewrite the DACL, so ownership matters as much as the entries do.
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted));
  wchar_t* owner_text = nullptr;
  ConvertSidToStringSidW(owner, &owner_text);
  EXPECT_STREQ(owner_text, L"S-1-5-32-544");
  LocalFree(owner_text);
}

TEST(TunnelConfigStoreTest, WritesEncryptedReadsBackAndRemoves) {
  TempDir dir;
  TunnelConfigStore store(dir / L"ProgramData\\Corvanta\\Tunnels");
  for (int round = 0; round < 2; ++round) {  // the second finds the folder there
    std::optional<std::wstring> path = store.Write(L"wg0", kConfig);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, store.folder() + L"\\wg0.conf.dpapi");
    std::string sealed = ReadFileBytes(*path).value_or("");
    EXPECT_FALSE(sealed.empty());
    EXPECT_THAT(sealed, Not(HasSubstr("PrivateKey")));
    EXPECT_THAT(sealed, Not(HasSubstr(kPrivate)));
    EXPECT_EQ(TunnelConfigStore::Read(*path), kConfig);
  }
  EXPECT_TRUE(store.Remove(L"wg0"));
  EXPECT_FALSE(ReadFileBytes(store.PathFor(L"wg0")));
  EXPECT_TRUE(store.Remove(L"wg0"));  // gone already: fine
  EXPECT_FALSE(TunnelConfigStore::Read(dir / L"nothing.conf.dpapi"));
  EXPECT_THAT(TunnelConfigStore::DefaultFolder(), HasSubstr(L"\\Corvanta\\Tunnels"));
}

// Records what the backend reports, from its worker thread.
class Recorder {
 public:
  // The callbacks capture this, so the recorder must outlive the backend. The fixture holds it as
  // a member while a test holds its backend as a local, which is destroyed first.
  TunnelBackend::StageObserver Observer() {
    return [this](Stage s) {
      std::lock_guard lock(mutex_);
      stages_.push_back(s);
      changed_.notify_all();
    };
  }
  TunnelBackend::Done Done() {
    return [this](std::optional<BackendError> error) {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(error));
      changed_.notify_all();
    };
  }
  // Waits for the n-th answer (1-based).
  std::optional<BackendError> Answer(size_t n) {
    // Results are never cleared, so n counts from the start of the test: if Start gave answer 1,
    // the next Stop gives answer 2. A timeout yields an error, since an empty optional means
    // success.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return results_.size() >= n; });
    if (results_.size() < n) return BackendError{"test", "no answer", ""};
    return results_[n - 1];
  }
  // Looks at the latest stage alone, so one that is overtaken before the waiter wakes is missed.
  // After TakeStages the list is empty and the stage has to be reported anew.
  bool WaitStage(Stage stage, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait,
                             [&] { return !stages_.empty() && stages_.back() == stage; });
  }
  std::vector<Stage> TakeStages() {
    std::lock_guard lock(mutex_);
    return std::exchange(stages_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Stage> stages_;
  std::vector<std::optional<BackendError>> results_;
};

class WindowsTunnelBackendTest : public ::testing::Test {
 protected:
  WindowsTunnelBackendTest() {
    // The process id keeps simultaneous runs apart, and the remainder bounds the length: 123456
    // gives "cvt23456". Ids that differ by a multiple of 100000 share a name.
    name_ = "cvt" + std::to_string(GetCurrentProcessId() % 100000);
    wname_ = std::wstring(name_.begin(), name_.end());
    options_.native_folder = ProgramFolder() + L"\\tunnel-stub";
    options_.config_folder = dir_ / L"Tunnels";
    options_.poll = std::chrono::milliseconds(100);
    // The backend loads the same stub by the same path: one module, whose
    // adapter the test sets.
    driver_ = LoadLibraryW((options_.native_folder + L"\\wireguard.dll").c_str());
    set_adapter_ = reinterpret_cast<SetAdapter>(
        reinterpret_cast<void*>(GetProcAddress(driver_, "StubSetAdapter")));
  }
  ~WindowsTunnelBackendTest() override {
    // Runs after the test body, so it also clears away the service of a test that ended at a
    // failed assertion. The adapter is reset before FreeLibrary because set_adapter_ points into
    // that module.
    ServiceControl(wname_).Remove(std::chrono::seconds(10));
    if (set_adapter_) set_adapter_(L"", 0, 0);
    if (driver_) FreeLibrary(driver_);
  }

  static int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // The adapter of the running tunnel as the driver would report it.
  void Handshake(int64_t unix_seconds, uint64_t tx) {
    // A failed ASSERT here leaves this helper alone; the calling test goes on. Zero seconds stands
    // for no handshake yet, which the stub reports as zero ticks.
    ASSERT_TRUE(set_adapter_);
    set_adapter_(wname_.c_str(), unix_seconds, tx);
  }

  // Uses options_ and name_ as they are at the call, so a test that changes them has to do so
  // first. Initialize returns an error or nothing, hence EXPECT_FALSE for success.
  std::unique_ptr<WindowsTunnelBackend> MakeBackend() {
    auto backend = std::make_unique<WindowsTunnelBackend>(options_);
    backend->SetStageObserver(recorder_.Observer());
    EXPECT_FALSE(backend->Initialize({name_, "Corvanta", "group"}));
    return backend;
  }
  std::string StubLog() {
    // The stub appends to its log, so lines from earlier tests may still be there: look for a
    // test's own line instead of comparing the whole.
    return ReadFileBytes(options_.native_folder + L"\\stub-tunnel.log").value_or("");
  }

  using SetAdapter = void (*)(const wchar_t*, int64_t, uint64_t);

  TempDir dir_;
  std::string name_;
  std::wstring wname_;
  WindowsTunnelOptions options_;
  Recorder recorder_;
  HMODULE driver_ = nullptr;
  SetAdapter set_adapter_ = nullptr;
};

TEST_F(WindowsTunnelBackendTest, StartRunsTheServiceAndStopRemovesEverything) {
  auto backend = MakeBackend();
  backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
  std::optional<BackendError> started = recorder_.Answer(1);
  ASSERT_FALSE(started) << started->code << ": " << started->message;
  // Running, but connected only once the adapter has had a handshake.
  Sleep(500);
  EXPECT_EQ(backend->CurrentStage(), Stage::kConnecting);
  // The adapter now exists and has sent bytes, but its handshake time is zero: traffic alone must
  // not count as connected.
  Handshake(0, 148);
  Sleep(300);
  EXPECT_EQ(backend->CurrentStage(), Stage::kConnecting);
  Handshake(UnixNow(), 296);
  EXPECT_TRUE(recorder_.WaitStage(Stage::kConnected, std::chrono::seconds(10)));
  EXPECT_THAT(recorder_.TakeStages(),
              ElementsAre(Stage::kPreparing, Stage::kConnecting, Stage::kConnected));
  EXPECT_EQ(ServiceControl(wname_).State(), SERVICE_RUNNING);
  const std::wstring path = options_.config_folder + L"\\" + wname_ + L".conf.dpapi";
  EXPECT_TRUE(ReadFileBytes(path));
  // The service program handed the library the encrypted file, which it
  // could open.
  std::string expected = "running " + name_ + " ";
  for (wchar_t c : path) expected += static_cast<char>(c);
  // The service logs from its own process after reporting that it runs, so the line can come later
  // than the answer to Start. A file it could not open or decrypt would end the line with
  // "unreadable" or "sealed".
  EXPECT_TRUE(host::testing::PumpUntil([&] {
    return StubLog().find(expected + " [Interface]") != std::string::npos;
  })) << StubLog();

  backend->Stop(recorder_.Done());
  EXPECT_FALSE(recorder_.Answer(2));
  EXPECT_THAT(recorder_.TakeStages(), ElementsAre(Stage::kDisconnecting, Stage::kDisconnected));
  EXPECT_FALSE(ServiceControl(wname_).State());
  EXPECT_FALSE(ReadFileBytes(path));
  // Stopping again, with nothing running, succeeds.
  backend->Stop(recorder_.Done());
  EXPECT_FALSE(recorder_.Answer(3));
}

TEST_F(WindowsTunnelBackendTest, AServiceThatStopsOnItsOwnIsADrop) {
  auto backend = MakeBackend();
  backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
  ASSERT_FALSE(recorder_.Answer(1));
  recorder_.TakeStages();
  // Goes through a separate ServiceControl, not the backend, which therefore has to notice the
  // stop by itself.
  ASSERT_TRUE(ServiceControl(wname_).Stop(std::chrono::seconds(10)));
  EXPECT_TRUE(recorder_.WaitStage(Stage::kDisconnected, std::chrono::seconds(10)));
  EXPECT_EQ(backend->CurrentStage(), Stage::kDisconnected);
  // Cleanup may follow the stage report, so the service's removal is polled for. The file is then
  // checked just once, which requires it to be gone no later than the service.
  EXPECT_TRUE(host::testing::PumpUntil([&] { return !ServiceControl(wname_).State(); }));
  EXPECT_FALSE(ReadFileBytes(options_.config_folder + L"\\" + wname_ + L".conf.dpapi"));
}

TEST_F(WindowsTunnelBackendTest, ATunnelThatGoesQuietIsADrop) {
  // Keepalives are on (kConfig): no handshake for dead_after is a dead tunnel.
  options_.dead_after = std::chrono::seconds(2);
  auto backend = MakeBackend();
  backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
  ASSERT_FALSE(recorder_.Answer(1));
  // This time is not renewed, so it grows older than the two seconds set above: a handshake at
  // second 1000 is overdue after 1002.
  Handshake(UnixNow(), 148);
  ASSERT_TRUE(recorder_.WaitStage(Stage::kConnected, std::chrono::seconds(10)));
  recorder_.TakeStages();
  EXPECT_TRUE(recorder_.WaitStage(Stage::kDisconnected, std::chrono::seconds(15)));
  EXPECT_THAT(recorder_.TakeStages(), ElementsAre(Stage::kDisconnected));
  EXPECT_TRUE(host::testing::PumpUntil([&] { return !ServiceControl(wname_).State(); }));
  EXPECT_FALSE(ReadFileBytes(options_.config_folder + L"\\" + wname_ + L".conf.dpapi"));
}

TEST_F(WindowsTunnelBackendTest, ALeftoverServiceIsReplacedAndDestructionTakesTheTunnelDown) {
  // What a program that died with its tunnel up leaves behind: the service,
  // running, and its configuration.
  TunnelConfigStore store(options_.config_folder);
  std::optional<std::wstring> path = store.Write(wname_, WgQuickText(Parse(kConfig)));
  ASSERT_TRUE(path);
  ServiceControl leftover(wname_);
  // Both paths are quoted so that a space in either does not split the command line. Install and
  // Start return an error, or nothing on success.
  ASSERT_FALSE(leftover.Install(L"old", L"\"" + options_.native_folder +
                                            L"\\corvanta-tunnel-service.exe\" \"" + *path + L"\""));
  ASSERT_FALSE(leftover.Start(std::chrono::seconds(15)));
  {
    // No Stop is called: the end of this scope destroys the backend, whose destructor has to
    // finish the removal before it returns, as the checks after it do not wait.
    auto backend = MakeBackend();
    backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
    std::optional<BackendError> started = recorder_.Answer(1);
    ASSERT_FALSE(started) << started->code << ": " << started->message;
    EXPECT_EQ(ServiceControl(wname_).State(), SERVICE_RUNNING);
  }
  // The program ends (exit from the tray): nothing would watch the tunnel.
  EXPECT_FALSE(ServiceControl(wname_).State());
  EXPECT_FALSE(ReadFileBytes(*path));
}

TEST_F(WindowsTunnelBackendTest, AServiceThatFailsToStartLeavesNothingBehind) {
  // Both forms of the name change together and before MakeBackend: name_ reaches the backend,
  // wname_ serves the checks and the fixture's cleanup. The stub then sees "failcvt23456", say,
  // and returns before the service dispatcher starts.
  name_ = "fail" + name_;
  wname_ = L"fail" + wname_;
  auto backend = MakeBackend();
  backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
  std::optional<BackendError> error = recorder_.Answer(1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, "start_failed");
  EXPECT_THAT(error->details, HasSubstr("start"));
  EXPECT_THAT(recorder_.TakeStages(),
              ElementsAre(Stage::kPreparing, Stage::kConnecting, Stage::kDisconnected));
  EXPECT_FALSE(ServiceControl(wname_).State());
  EXPECT_FALSE(ReadFileBytes(options_.config_folder + L"\\" + wname_ + L".conf.dpapi"));
}

TEST_F(WindowsTunnelBackendTest, WithoutTheTunnelLibraryTheNativeSideIsMissing) {
  TempDir empty;
  // Changes the backend's folder alone; the fixture has already loaded the stub driver from the
  // usual one. The empty folder is declared ahead of the backend and so outlives it.
  options_.native_folder = empty.path();
  auto backend = MakeBackend();
  backend->Start(Parse(kConfig), "10.7.254.1", recorder_.Done());
  std::optional<BackendError> error = recorder_.Answer(1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, "wireguard_plugin_not_found");
  EXPECT_THAT(error->message, HasSubstr("not found"));
  EXPECT_FALSE(ServiceControl(wname_).State());
  EXPECT_EQ(backend->CurrentStage(), Stage::kDisconnected);
}

}  // namespace
}  // namespace corvanta::plugins::wireguard
