/*
 * Runs the tunnel plug-in on one dedicated thread inside a network namespace and lets a test drive
 * it from outside. The constructor starts that thread and blocks until it has entered the
 * namespace, wired both ends of a messenger pipe and subscribed to the stage events. From then on
 * calls travel as closures through a task queue, and answers come back through a promise. Stage
 * events and log lines are collected under the same mutex as the queue, and readers get copies.
 * One condition variable announces every change, so each waiter tests its own predicate.
 */
#include "plugin_in_netns.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>

#include "corvanta/channels/wireguard_tunnel.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/event_channel.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"
#include "lab_support.h"
#include "linux_tunnel_backend.h"

namespace corvanta::lab {

namespace contract = channels::wireguard_tunnel;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

// Hands work from the pipe and the plug-in to the owner's queue, so it runs on the namespace
// thread between the test's own calls.
class PluginInNetns::Runner final : public engine::TaskRunner {
 public:
  explicit Runner(PluginInNetns* owner) : owner_(owner) {}
  void PostTask(std::function<void()> task) override { owner_->Post(std::move(task)); }

 private:
  PluginInNetns* owner_;
};

namespace {

// Capabilities are per thread: only this thread (and the threads and
// processes it starts) loses the right.
bool DropNetAdmin() {
  // Pid 0 means the calling thread. Version 3 of the interface splits the 64 capability bits over
  // two 32-bit words, hence the array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // CAP_NET_ADMIN is number 12, so this clears bit 12 of word 0.
  data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
  data[CAP_NET_ADMIN / 32].permitted &= ~(1u << (CAP_NET_ADMIN % 32));
  data[CAP_NET_ADMIN / 32].inheritable &= ~(1u << (CAP_NET_ADMIN % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

// thread_ is the last member declared, so the mutex, the queue and the flags exist before Loop can
// touch them.
PluginInNetns::PluginInNetns(const std::string& netns,
                             plugins::wireguard::LinuxTunnelOptions options, bool drop_net_admin)
    : thread_([this, netns, options, drop_net_admin] { Loop(netns, options, drop_net_admin); }) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_; });
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

// A task already running is finished, but those still queued are dropped, because the loop tests
// quit_ before it takes the next one. The join keeps the members alive until the thread has let go
// of them.
PluginInNetns::~PluginInNetns() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Also called on the namespace thread itself, through Runner. It wakes all waiters because a
// single wake-up could go to a test in WaitForStage instead of the loop.
void PluginInNetns::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

// The namespace is entered and the right dropped before anything is built, since threads and
// processes inherit both from the thread that starts them.
void PluginInNetns::Loop(std::string netns, plugins::wireguard::LinuxTunnelOptions options,
                         bool drop) {
  try {
    EnterNetns(netns);
    if (drop && !DropNetAdmin()) throw std::runtime_error("cannot drop CAP_NET_ADMIN");
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    failure_ = e.what();
    // Set on failure too, or the constructor would wait forever.
    ready_ = true;
    changed_.notify_all();
    return;
  }
  // Declared outside the block below so that it outlives the pipe and the registrar, which hold
  // its address.
  Runner runner(this);
  {
    engine::MessengerPipe pipe(&runner);
    auto registrar =
        std::make_unique<engine::PluginRegistrar>("wireguard_tunnel", &pipe.platform(), &runner);
    auto system = plugins::wireguard::MakeLinuxSystem([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    });
    plugins::wireguard::RegisterWireguardTunnelPluginWithBackend(
        registrar.get(),
        std::make_unique<plugins::wireguard::LinuxTunnelBackend>(std::move(system), options));
    engine::MethodChannel app(&pipe.application(), std::string(contract::kChannel));
    engine::EventChannelListener listener(&pipe.application(),
                                          std::string(contract::kStageEventChannel));
    // Subscribing comes before ready_, so it precedes any call a test can make. An event that is
    // not a string is kept as "?", which keeps the count that `skip` relies on.
    listener.Listen({},
                    {[this](const EncodableValue& event) {
                       std::lock_guard lock(mutex_);
                       events_.push_back({event.Is<std::string>() ? event.Get<std::string>() : "?",
                                          std::chrono::steady_clock::now()});
                       changed_.notify_all();
                     },
                     nullptr, nullptr});
    // Points at a local of this function; it is used only by tasks, which run on this thread while
    // the loop below lasts.
    app_ = &app;
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (tasks_.empty()) {
        changed_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        continue;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // The mutex is not recursive: a task that posts another task or delivers a stage event locks
      // it again and would deadlock here.
      lock.unlock();
      task();
      lock.lock();
    }
    lock.unlock();
    app_ = nullptr;
    // The plug-in goes first: its backend takes a running tunnel down.
    registrar.reset();
  }
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

// Call this from a thread other than the plug-in's, which has to be free to run the task. The
// limit also covers time spent queued behind other tasks. The promise is shared, so an answer
// arriving after 31 s of a 30 s limit still has a valid place to go, though nobody reads it.
MethodResponse PluginInNetns::Call(const std::string& method, EncodableValue args,
                                   std::chrono::milliseconds limit) {
  auto answer = std::make_shared<std::promise<MethodResponse>>();
  auto future = answer->get_future();
  Post([this, method, args = std::move(args), answer] {
    app_->InvokeMethod(method, args,
                       [answer](MethodResponse r) { answer->set_value(std::move(r)); });
  });
  if (future.wait_for(limit) != std::future_status::ready) {
    return MethodResponse::Error("timeout", method + " was not answered in time");
  }
  return future.get();
}

MethodResponse PluginInNetns::Initialize(const std::string& iface) {
  return Call(std::string(contract::kInitialize),
              EncodableMap{
                  {EncodableValue(std::string(contract::kInterfaceNameKey)), EncodableValue(iface)},
                  {EncodableValue(std::string(contract::kVpnNameKey)), EncodableValue("Corvanta")},
                  {EncodableValue(std::string(contract::kAppGroupKey)),
                   EncodableValue("group.halvex.corvanta")}});
}

MethodResponse PluginInNetns::Start(const std::string& server, const std::string& config) {
  return Call(
      std::string(contract::kStart),
      EncodableMap{
          {EncodableValue(std::string(contract::kServerAddressKey)), EncodableValue(server)},
          {EncodableValue(std::string(contract::kWgQuickConfigKey)), EncodableValue(config)},
          {EncodableValue(std::string(contract::kProviderBundleIdentifierKey)),
           EncodableValue("halvex.corvanta.WGExtension")}});
}

std::vector<PluginInNetns::Event> PluginInNetns::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> PluginInNetns::StageNames() {
  std::vector<std::string> names;
  for (const Event& e : Events()) names.push_back(e.stage);
  return names;
}

// Events already recorded count, so a stage that arrived before the call returns at once. With
// skip 3 and five events, indexes 3 and 4 are examined; a skip beyond the end simply waits for
// more.
bool PluginInNetns::WaitForStage(const std::string& stage, std::chrono::milliseconds limit,
                                 std::size_t skip) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    for (std::size_t i = skip; i < events_.size(); ++i) {
      if (events_[i].stage == stage) return true;
    }
    return false;
  });
}

std::vector<std::string> PluginInNetns::Log() {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace corvanta::lab
