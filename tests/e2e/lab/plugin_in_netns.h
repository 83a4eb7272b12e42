#pragma once

// The tunnel plug-in with its Linux backend, running on a thread of its own
// that has entered a network namespace (so its worker thread and every tool
// it starts live there), driven through its channels as the app would.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/standard_codec.h"
#include "corvanta/engine/task_runner.h"
#include "tunnel_setup.h"

namespace corvanta::lab {

class PluginInNetns {
 public:
  struct Event {
    std::string stage;
    std::chrono::steady_clock::time_point at;
  };

  // `drop_net_admin`: the plug-in's thread gives up CAP_NET_ADMIN first, as
  // a program started without the right would run.
  PluginInNetns(const std::string& netns, plugins::wireguard::LinuxTunnelOptions options,
                bool drop_net_admin = false);
  ~PluginInNetns();

  // One call on "corvanta/wireguard_tunnel"; fails the wait after `limit`.
  engine::MethodResponse Call(const std::string& method, engine::EncodableValue args = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(30));
  engine::MethodResponse Initialize(const std::string& iface);
  engine::MethodResponse Start(const std::string& server, const std::string& config);

  std::vector<Event> Events();
  std::vector<std::string> StageNames();
  // Waits for an event with this stage after the first `skip` events.
  bool WaitForStage(const std::string& stage, std::chrono::milliseconds limit,
                    std::size_t skip = 0);
  std::vector<std::string> Log();

 private:
  void Post(std::function<void()> task);
  void Loop(std::string netns, plugins::wireguard::LinuxTunnelOptions options, bool drop);

  class Runner;
  engine::MethodChannel* app_ = nullptr;  // the app's end, owned by the thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  bool ready_ = false;
  std::string failure_;
  std::vector<Event> events_;
  std::vector<std::string> log_;
  std::thread thread_;
};

}  // namespace corvanta::lab
