/*
 * Assembles the app's VPN controller and the real tunnel plug-in on the calling thread's Qt event
 * loop, inside a lab namespace. Construction checks the namespace, registers the plug-in, signs a
 * device in over HTTP and only then makes the controller. The controller's channel calls pass
 * through a timing wrapper into the pipe and reach the plug-in at its other end. Nothing advances
 * unless the loop runs, so waiting is done by spinning it, never by blocking. Teardown goes the
 * other way, controller first and plug-in second.
 */
#include "program_in_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/features/wireguard/presentation/vpn_state_provider.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/qt_task_runner.h"
#include "corvanta/engine/standard_codec.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"
#include "lab_support.h"
#include "linux_tunnel_backend.h"

namespace corvanta::lab {

// Namespaces belong to a thread, so the object must be destroyed on the thread that created it.
ScopedNetns::ScopedNetns(const std::string& ns) {
  // Uses thread-self because /proc/self would give the main thread's namespace. The open
  // descriptor is what setns needs for the way back.
  home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home_ < 0) throw std::runtime_error("cannot open this thread's network namespace");
  try {
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here.
    EnterNetns(ns);
  } catch (...) {
    ::close(home_);
    throw;
  }
}

ScopedNetns::~ScopedNetns() {
  // Staying in the lab's namespace would strand every later test there.
  if (::setns(home_, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot return to the first network namespace: %s\n",
                 std::strerror(errno));
    std::abort();
  }
  ::close(home_);
}

namespace {

using Json = nlohmann::ordered_json;

// The app's end of the pipe, timing each method call from the moment the
// app sends it until its answer is handed back.
class TimingMessenger final : public engine::BinaryMessenger {
 public:
  using Calls = std::vector<ProgramInLab::ChannelCall>;

  // The call list is shared with the pending reply callbacks, so a late answer can still write to
  // it; the inner messenger is only borrowed.
  TimingMessenger(engine::BinaryMessenger* inner, std::shared_ptr<Calls> calls)
      : inner_(inner), calls_(std::move(calls)) {}

  void Send(const std::string& channel, std::vector<uint8_t> message,
            engine::BinaryReply reply) override {
    auto call = engine::StandardMethodCodec::DecodeMethodCall(message.data(), message.size());
    if (!call || !reply) {  // nothing to time
      inner_->Send(channel, std::move(message), std::move(reply));
      return;
    }
    // An index stays valid when the vector grows, where a pointer or reference would not. With
    // calls 0 and 1 both open, the answers may come in either order and each marks its own entry.
    const std::size_t index = calls_->size();
    calls_->push_back({channel, call.value->method, ProgramInLab::Clock::now(), {}});
    // The time is taken before the app's reply handler runs, so the handler's own work is not
    // counted.
    inner_->Send(channel, std::move(message),
                 [calls = calls_, index, reply = std::move(reply)](std::vector<uint8_t> bytes) {
                   (*calls)[index].answered = ProgramInLab::Clock::now();
                   reply(std::move(bytes));
                 });
  }
  void SetMessageHandler(const std::string& channel,
                         engine::BinaryMessageHandler handler) override {
    inner_->SetMessageHandler(channel, std::move(handler));
  }

 private:
  engine::BinaryMessenger* inner_;
  std::shared_ptr<Calls> calls_;
};

// The inode of a network namespace, 0 when it cannot be read.
ino_t NamespaceId(const char* path) {
  struct stat st {};
  // stat follows the link to the namespace itself, so two threads in the same namespace get the
  // same number.
  return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

QCoreApplication* EnsureApplication() {
  if (auto* app = QCoreApplication::instance()) return app;
  // Qt keeps references to argc and argv for as long as the application exists, so they must not
  // be locals on the stack.
  static int argc = 1;
  static char name[] = "corvanta_lab";
  static char* argv[] = {name, nullptr};
  // Lives for the process, as the program's own does.
  return new QCoreApplication(argc, argv);
}

}  // namespace

// The order of the members matters: each is built after those it uses and destroyed before them.
// The application comes first, the runner precedes the pipe, and the pipe precedes the timing
// messenger, the host and the registrar.
struct ProgramInLab::Parts {
  Parts() : app(EnsureApplication()) {}

  QCoreApplication* app;
  engine::QtTaskRunner runner;
  async::QtClock clock;
  async::ScopedRuntime runtime{&runner, &clock};
  testing::LogFolder log;
  engine::MessengerPipe pipe{&runner};
  std::shared_ptr<TimingMessenger::Calls> calls = std::make_shared<TimingMessenger::Calls>();
  TimingMessenger app_side{&pipe.application(), calls};
  testing::FakeHost host{&pipe.platform()};
  std::unique_ptr<engine::PluginRegistrar> registrar;
  mutable std::mutex plugin_log_mutex;
  std::vector<std::string> plugin_log;
  std::filesystem::path prefs_path;
  std::shared_ptr<TokenStorage> tokens;
  std::shared_ptr<HttpClient> http;
};

ProgramInLab::ProgramInLab(const devserver::DevserverProcess& server,
                           plugins::wireguard::LinuxTunnelOptions options,
                           const std::string& device_id)
    : parts_(std::make_unique<Parts>()) {
  // The lab's configurations name 10.7.0.1 for the DNS probe and the
  // tunnel's routes: none of it may happen in the machine's own namespace.
  const ino_t here = NamespaceId("/proc/thread-self/ns/net");
  // An unreadable namespace is refused like the machine's own, for which process 1 stands.
  if (here == 0 || here == NamespaceId("/proc/1/ns/net")) {
    throw std::runtime_error("the program runs only inside a lab namespace");
  }
  Parts& p = *parts_;
  p.registrar =
      std::make_unique<engine::PluginRegistrar>("wireguard_tunnel", &p.pipe.platform(), &p.runner);
  auto system = plugins::wireguard::MakeLinuxSystem([&p](std::string_view line) {
    std::lock_guard lock(p.plugin_log_mutex);
    p.plugin_log.emplace_back(line);
  });
  plugins::wireguard::RegisterWireguardTunnelPluginWithBackend(
      p.registrar.get(),
      std::make_unique<plugins::wireguard::LinuxTunnelBackend>(std::move(system), options));

  // The process id keeps test programs running side by side apart, and removing an old file makes
  // the device start without stored preferences.
  p.prefs_path = std::filesystem::temp_directory_path() /
                 ("corvanta-lab-prefs-" + std::to_string(::getpid()) + ".json");
  std::filesystem::remove(p.prefs_path);
  auto prefs = PreferencesStore::load(p.prefs_path);
  SpinUntil([&] { return prefs.ready(); }, std::chrono::seconds(5));
  p.tokens = std::make_shared<TokenStorage>(prefs.get());
  HttpClientOptions http_options;
  http_options.baseUrl = server.base_url();
  http_options.extraCaFiles.push_back(server.ca_path());
  p.http = createHttpClient(p.tokens, http_options);

  const Json device = {{"device_fingerprint", "fp-" + device_id},
                       {"stable_device_id", device_id},
                       {"stable_id_source", "native"},
                       {"device_integrity_status", "ok"},
                       {"platform", "linux"},
                       {"os_version", "lab"},
                       {"locale", "ru-RU"}};
  auto boot = p.http->post("/api/device/bootstrap", device);
  SpinUntil([&] { return boot.ready(); }, std::chrono::seconds(20));
  std::string token;
  try {
    // A failed request makes get() throw, which is reported as a failed bootstrap; a body without
    // a token yields an empty string and is caught by the check below.
    token = boot.get().body.value("token", "");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("bootstrap failed: ") + e.what());
  }
  if (token.empty()) throw std::runtime_error("bootstrap answered no token");
  // Stored with the fingerprint sent above: "lab-program-device" becomes
  // "linux:fp-lab-program-device".
  auto saved = p.tokens->saveToken(token, "linux:fp-" + device_id);
  SpinUntil([&] { return saved.ready(); }, std::chrono::seconds(5));

  // Made last, when the token is stored. It gets the timing side of the pipe, which is how
  // ChannelCalls() sees its calls.
  vpn_ = vpnNotifierFactory(&p.app_side).make(p.http);
}

// The controller is disposed of while the plug-in can still answer it. Each short spin lets work
// queued by the step before it run before the next piece is removed.
ProgramInLab::~ProgramInLab() {
  vpn_->dispose();
  SpinFor(std::chrono::milliseconds(20));
  vpn_.reset();
  parts_->registrar.reset();
  SpinFor(std::chrono::milliseconds(20));
  std::filesystem::remove(parts_->prefs_path);
}

testing::FakeHost& ProgramInLab::host() { return parts_->host; }
const testing::LogFolder& ProgramInLab::log() const { return parts_->log; }
std::vector<std::string> ProgramInLab::FlowEvents() const { return parts_->log.FlowEvents(); }

std::vector<std::string> ProgramInLab::PluginLog() const {
  std::lock_guard lock(parts_->plugin_log_mutex);
  return parts_->plugin_log;
}

// Takes no lock, unlike PluginLog(), so call it on the thread that runs the event loop.
std::vector<ProgramInLab::ChannelCall> ProgramInLab::ChannelCalls() const { return *parts_->calls; }

bool ProgramInLab::SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A test may wait before it starts the program: without the application
  // the timer below would never fire and the loop never end.
  EnsureApplication();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The condition is tested once more at the limit, so something that came true during the last
    // pass still counts.
    if (timer.elapsed() >= limit.count()) return done();
    // Sleeps until an event or 5 ms pass: no busy loop beside the tunnel.
    QEventLoop loop;
    // Ends the inner loop after each pass, so a 20 ms limit gives roughly four checks, with events
    // handled in between.
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void ProgramInLab::SpinFor(std::chrono::milliseconds time) {
  SpinUntil([] { return false; }, time);
}

// True says only that the operation ended; its result is not looked at.
bool ProgramInLab::Await(const async::Future<void>& operation, std::chrono::milliseconds limit) {
  return SpinUntil([&] { return operation.ready(); }, limit);
}

bool ProgramInLab::WaitForFlow(const std::string& event, std::chrono::milliseconds limit,
                               std::size_t skip) const {
  return SpinUntil(
      [&] {
        // Searches a fresh copy on each pass. The clamp keeps the start inside the list: with skip
        // 10 and 7 events it begins at the end and finds nothing until an eleventh arrives. Take
        // skip from FlowEvents().size() before the action under test.
        const auto events = FlowEvents();
        return std::find(
                   events.begin() + static_cast<std::ptrdiff_t>(std::min(skip, events.size())),
                   events.end(), event) != events.end();
      },
      limit);
}

}  // namespace corvanta::lab
