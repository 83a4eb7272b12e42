#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::engine {

class BinaryMessenger;
class TaskRunner;

// Anything a plug-in wants kept alive as long as the engine runs.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// The usual plug-in: a platform backend and the channel handler over it,
// made together and kept for the engine's run. The handler takes the
// messenger and the backend; it goes first, so no call reaches a backend
// that is gone.
template <typename Backend, typename Channel>
class BackendPlugin final : public Plugin {
 public:
  template <typename... BackendArguments>
  explicit BackendPlugin(BinaryMessenger* messenger, BackendArguments&&... arguments)
      : backend_(std::forward<BackendArguments>(arguments)...), channel_(messenger, backend_) {}

 private:
  Backend backend_;
  Channel channel_;
};

// A top-level window message offered to a plug-in before the host handles it.
// Returning a value marks the message handled with that result.
using WindowProcDelegate = std::function<std::optional<intptr_t>(
    void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)>;

// What one plug-in gets at registration: the platform end of the messenger,
// the task runner, and a place to keep its objects and window hooks.
class PluginRegistrar {
 public:
  PluginRegistrar(std::string name, BinaryMessenger* messenger, TaskRunner* runner);
  ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const std::string& name() const { return name_; }
  BinaryMessenger* messenger() const { return messenger_; }
  TaskRunner* task_runner() const { return runner_; }

  // The engine's view as a native handle (an HWND on Windows, the QWindow* of
  // the view under Qt); null until the engine has a view.
  void* view() const { return view_; }
  void set_view(void* view) { view_ = view; }

  void AddPlugin(std::unique_ptr<Plugin> plugin);
  int RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate);
  void UnregisterTopLevelWindowProcDelegate(int id);

  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam);

 private:
  std::string name_;
  BinaryMessenger* messenger_;
  TaskRunner* runner_;
  void* view_ = nullptr;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::map<int, WindowProcDelegate> delegates_;
  int next_delegate_id_ = 1;
};

// The engine's set of registrars, one per plug-in name, created on first ask.
class PluginRegistry {
 public:
  PluginRegistry(BinaryMessenger* messenger, TaskRunner* runner);
  ~PluginRegistry();

  PluginRegistrar* GetRegistrarForPlugin(const std::string& name);
  // Hands the view to every registrar, present and future.
  void SetView(void* view);
  // Offers the message to every plug-in's delegates in registration order;
  // the first that handles it wins.
  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam);

 private:
  BinaryMessenger* messenger_;
  TaskRunner* runner_;
  void* view_ = nullptr;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace corvanta::engine
