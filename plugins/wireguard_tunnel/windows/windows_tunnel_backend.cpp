/*
 * Runs the tunnel as a Windows service and reports its stages. Public calls queue jobs, and a
 * single worker thread runs them in order; when no job arrives within the poll interval it checks
 * on the tunnel instead. The running tunnel's state is touched only by that worker and needs no
 * lock, while mutex_ guards the queue, the quit flag and the observer. Completion callbacks and
 * the observer are therefore called on the worker thread, not on the caller's.
 */
#include "windows_tunnel_backend.h"

#include <windows.h>

#include <chrono>

#include "corvanta/os/wide_text.h"
#include "service_control.h"
#include "tunnel_config_store.h"
#include "wg_quick_text.h"

namespace corvanta::plugins::wireguard {
namespace {

namespace contract = channels::wireguard_tunnel;
constexpr wchar_t kServiceProgram[] = L"corvanta-tunnel-service.exe";
constexpr wchar_t kTunnelLibrary[] = L"tunnel.dll";
constexpr wchar_t kDriverLibrary[] = L"wireguard.dll";

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path.substr(0, path.find_last_of(L'\\'));
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Wide(const std::string& text) { return os::Utf8ToWide(text).value_or(L""); }

// The monitor's start time and each sample's time both come from here, so they can be compared.
int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A step is worded to follow "could not": "write the encrypted configuration" with code 112 reads
// "could not write the encrypted configuration (error 112)".
BackendError Failed(const ServiceError& error) {
  // Refused by the system's access checks: the program is not elevated.
  if (error.code == ERROR_ACCESS_DENIED) {
    return {std::string(contract::kErrorPermission),
            "permission to " + error.step + " was refused (not elevated)", error.step};
  }
  return {std::string(contract::kErrorStartFailed),
          "could not " + error.step + " (error " + std::to_string(error.code) + ")", error.step};
}

}  // namespace

WindowsTunnelBackend::WindowsTunnelBackend(WindowsTunnelOptions options)
    : options_(std::move(options)) {
  if (options_.native_folder.empty()) options_.native_folder = ProgramFolder();
  if (options_.config_folder.empty()) options_.config_folder = TunnelConfigStore::DefaultFolder();
  // The thread starts last because Run reads options_, which must have its defaults filled in by
  // then.
  worker_ = std::thread([this] { Run(); });
}

WindowsTunnelBackend::~WindowsTunnelBackend() {
  // The take-down is queued before quit_ is set, and Run empties the queue before it obeys quit_,
  // so jobs queued earlier still finish and call back. The destructor blocks for all of that. It
  // must not run inside a callback, since the worker cannot join itself.
  Post([this] {
    if (running_set_) TakeDown(running_);
  });
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::optional<BackendError> WindowsTunnelBackend::Initialize(const TunnelSettings& settings) {
  settings_ = settings;
  return std::nullopt;
}

void WindowsTunnelBackend::SetStageObserver(StageObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void WindowsTunnelBackend::Start(WgQuickConfig config, std::string, Done done) {
  // The settings are copied at the time of the call, so a later Initialize does not change a start
  // that is already queued.
  Post([this, config = std::move(config), settings = settings_, done = std::move(done)] {
    DoStart(config, settings, done);
  });
}

void WindowsTunnelBackend::Stop(Done done) {
  Post([this, done = std::move(done)] {
    // Stopping with no tunnel running counts as success and still reports the stage.
    if (!running_set_) {
      SetStage(Stage::kDisconnected);
      return done(std::nullopt);
    }
    SetStage(Stage::kDisconnecting);
    std::optional<BackendError> error = TakeDown(running_);
    // The stage becomes disconnected even if the take-down failed; that failure reaches the caller
    // only through done.
    SetStage(Stage::kDisconnected);
    done(error);
  });
}

void WindowsTunnelBackend::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void WindowsTunnelBackend::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // The wait ends with a job, with quit, or after the poll interval with neither, and only the
      // last leads to Watch. A pending job goes before quit.
      wake_.wait_for(lock, options_.poll, [this] { return quit_ || !jobs_.empty(); });
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else if (quit_) {
        return;
      }
    }
    if (job) {
      // Runs without the mutex, so a job or its callback may queue further jobs.
      job();
    } else {
      Watch();
    }
  }
}

// Stores the stage before telling anyone, so an observer that asks CurrentStage sees the new one.
// The observer is copied and called outside the lock, because it may call Start or Stop, which
// take the same mutex.
void WindowsTunnelBackend::SetStage(Stage stage) {
  stage_ = stage;
  StageObserver observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(stage);
}

void WindowsTunnelBackend::DoStart(const WgQuickConfig& config, const TunnelSettings& settings,
                                   const Done& done) {
  // A running tunnel is replaced.
  if (running_set_) TakeDown(running_);
  const std::wstring program = options_.native_folder + L"\\" + kServiceProgram;
  AdapterProbe probe(options_.native_folder);
  // Checked before anything is written or installed, so this failure leaves nothing to clean up.
  if (!IsFile(program) || !IsFile(options_.native_folder + L"\\" + kTunnelLibrary) ||
      !IsFile(options_.native_folder + L"\\" + kDriverLibrary) || !probe.loaded()) {
    SetStage(Stage::kDisconnected);
    return done(BackendError{std::string(contract::kErrorNativeMissing),
                             "the WireGuard tunnel plugin's native side (tunnel.dll, "
                             "wireguard.dll or its service program) was not found",
                             "tunnel.dll"});
  }
  SetStage(Stage::kPreparing);
  const std::wstring name = Wide(settings.interface_name);
  TunnelConfigStore store(options_.config_folder);
  std::string text = WgQuickText(config);
  std::optional<std::wstring> path = store.Write(name, text);
  // The text holds the private key, so it is wiped before the result is looked at, on success and
  // failure alike.
  SecureZeroMemory(text.data(), text.size());
  if (!path) {
    DWORD code = GetLastError();
    SetStage(Stage::kDisconnected);
    return done(Failed({"write the encrypted configuration", code}));
  }
  ServiceControl service(name);
  const std::wstring display = Wide(settings.vpn_name) + L" (" + name + L")";
  // Both paths are quoted because the service program accepts exactly one argument, and a space in
  // an unquoted path would split it.
  std::optional<ServiceError> error =
      service.Install(display, L"\"" + program + L"\" \"" + *path + L"\"");
  if (!error) {
    SetStage(Stage::kConnecting);
    error = service.Start(options_.start_wait);
  }
  if (error) {
    // Takes the new settings, as running_ is not set yet. This removes the configuration file and
    // whatever was installed of the service.
    TakeDown(settings);
    SetStage(Stage::kDisconnected);
    return done(Failed(*error));
  }
  running_ = settings;
  running_set_ = true;
  // One peer with a keepalive is enough to set the flag for the whole tunnel.
  bool keepalive = false;
  for (const WgPeer& peer : config.peers) keepalive |= peer.persistent_keepalive.has_value();
  probe_.emplace(std::move(probe));
  monitor_.emplace(options_.dead_after, keepalive, UnixNow());
  // Up, but connected only once the adapter has had a handshake.
  done(std::nullopt);
  // Looks at the adapter at once rather than one poll interval later, but after done, so the
  // caller hears of the start before any connected stage.
  Watch();
}

// Shared by stop, replacement, failed start, drop and destruction. It sets no stage, which is left
// to the callers.
std::optional<BackendError> WindowsTunnelBackend::TakeDown(const TunnelSettings& settings) {
  const std::wstring name = Wide(settings.interface_name);
  running_set_ = false;
  monitor_.reset();
  probe_.reset();
  const bool removed = ServiceControl(name).Remove(std::chrono::milliseconds(10000));
  // The configuration goes in any case: it holds the keys.
  TunnelConfigStore(options_.config_folder).Remove(name);
  if (!removed) {
    return BackendError{
        std::string(contract::kErrorStopFailed),
        "the tunnel service did not stop (error " + std::to_string(GetLastError()) + ")",
        "stop the service"};
  }
  return std::nullopt;
}

void WindowsTunnelBackend::Watch() {
  if (!running_set_) return;
  const std::wstring name = Wide(running_.interface_name);
  std::optional<DWORD> state = ServiceControl(name).State();
  // A service that does not exist gives no state, which compares unequal and so counts as a drop,
  // like any state other than running.
  if (state == SERVICE_RUNNING) {
    std::optional<TunnelSample> sample = probe_->Sample(name);
    // An adapter not there yet (the service is still bringing it up) or not
    // readable this once: the stage stays as it is.
    if (!sample) return;
    sample->unix_now = UnixNow();
    switch (monitor_->Update(*sample)) {
      case TunnelMonitor::Verdict::kConnecting:
        // Reported only on a change, otherwise the observer would be called at every poll.
        if (stage_ != Stage::kConnecting) SetStage(Stage::kConnecting);
        return;
      case TunnelMonitor::Verdict::kConnected:
        if (stage_ != Stage::kConnected) SetStage(Stage::kConnected);
        return;
      case TunnelMonitor::Verdict::kDead:
        break;
    }
  }
  // Stopped on its own (crashed, stopped from outside, deleted) or gone
  // quiet while sending: a drop, cleared before it is reported so the app's
  // reconnect starts from a clean slate.
  TakeDown(running_);
  SetStage(Stage::kDisconnected);
}

}  // namespace corvanta::plugins::wireguard
