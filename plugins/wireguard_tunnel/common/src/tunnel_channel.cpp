/*
 * Connects the app's method and event channels to one TunnelBackend. HandleCall checks the
 * arguments on the UI thread and passes the work on; the backend's answers come back through
 * ReplyLater and its stage changes through the observer, both posted to the task runner. The
 * shared State holds the last stage seen there, which answers "stage" calls and feeds the event
 * sink. Initialize must have succeeded before Start or Stop reaches the backend.
 */
#include "corvanta/plugins/wireguard_tunnel/tunnel_channel.h"

#include <algorithm>
#include <optional>

#include "corvanta/engine/argument_reader.h"
#include "corvanta/engine/event_channel.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta::plugins::wireguard {

namespace contract = channels::wireguard_tunnel;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResult;

struct TunnelChannel::State {
  // Members initialise in the order they are declared, so `backend` is already set when `stage`
  // asks it for its first value. The backend must not be null.
  State(engine::BinaryMessenger* messenger, engine::TaskRunner* runner,
        std::unique_ptr<TunnelBackend> b)
      : runner(runner),
        methods(messenger, std::string(contract::kChannel)),
        events(messenger, std::string(contract::kStageEventChannel)),
        backend(std::move(b)),
        stage(backend->CurrentStage()) {}

  // Declared so the backend goes first: its destructor ends its threads, and
  // nothing it posted afterwards finds this state (the tasks hold it weakly).
  engine::TaskRunner* runner;
  engine::MethodChannel methods;
  engine::EventChannel events;
  // Null while nobody listens.
  std::unique_ptr<engine::EventSink> sink;
  std::unique_ptr<TunnelBackend> backend;
  // The last stage delivered on the UI thread, kept as the backend gave it, kDenied included. It
  // can lag behind the backend while a change is still queued, so touch it on the UI thread only.
  Stage stage;
  std::optional<std::string> last_sent;  // the last event's name
  // Set by the first successful initialise and never cleared; a later one that fails leaves it and
  // the old settings in place.
  bool initialized = false;
  TunnelSettings settings;

  void HandleCall(const engine::MethodCall& call, std::unique_ptr<MethodResult> result);
  void Initialize(const EncodableMap& args, MethodResult& result);
  void Start(const EncodableMap& args, std::unique_ptr<MethodResult> result);
  void Stop(std::unique_ptr<MethodResult> result);
  void OnStage(Stage stage);
  TunnelBackend::Done ReplyLater(std::unique_ptr<MethodResult> result);
};

namespace {

std::optional<std::string> StringArg(const EncodableMap& args, std::string_view key) {
  return engine::ArgumentReader(args).OptionalString(key);
}

// Empty details are sent as an empty value rather than as an empty text.
void Fail(MethodResult& result, const BackendError& error) {
  result.Error(error.code, error.message,
               error.details.empty() ? EncodableValue() : EncodableValue(error.details));
}

}  // namespace

// Fifteen characters are what Linux's 16-byte name field holds beside its closing zero. "." and
// ".." need their own test, since each of their characters is allowed. The ranges are spelled out
// so the locale has no say in what counts as a letter.
bool IsValidInterfaceName(std::string_view name) {
  if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

void TunnelChannel::State::HandleCall(const engine::MethodCall& call,
                                      std::unique_ptr<MethodResult> result) {
  static const EncodableMap kNoArgs;
  const EncodableMap* args = call.arguments.GetIf<EncodableMap>();
  // Answers from the stored stage rather than asking the backend, so the reply agrees with the
  // changes already handled on this thread. Unlike the events, it does pass on "denied".
  if (call.method == contract::kStage) {
    return result->Success(initialized ? std::string(contract::StageName(stage))
                                       : std::string(contract::StageName(Stage::kDisconnected)));
  }
  if (call.method == contract::kStop) return Stop(std::move(result));
  if (call.method != contract::kInitialize && call.method != contract::kStart) {
    return result->NotImplemented();
  }
  // Arguments that are missing or not a map read as an empty map, so Initialize and Start refuse
  // the call by their own checks instead of following a null pointer.
  if (!args) args = &kNoArgs;
  if (call.method == contract::kInitialize) return Initialize(*args, *result);
  Start(*args, std::move(result));
}

void TunnelChannel::State::Initialize(const EncodableMap& args, MethodResult& result) {
  const std::optional<std::string> name = StringArg(args, contract::kInterfaceNameKey);
  const std::optional<std::string> vpn = StringArg(args, contract::kVpnNameKey);
  const std::optional<std::string> group = StringArg(args, contract::kAppGroupKey);
  if (!name || !vpn || !group) {
    return result.Error(std::string(contract::kErrorBadArgs),
                        "initialize needs interfaceName, vpnName and appGroup as texts");
  }
  if (!IsValidInterfaceName(*name)) {
    return result.Error(std::string(contract::kErrorBadArgs),
                        "interfaceName must be 1 to 15 of A-Z a-z 0-9 _ . -");
  }
  // Repeating the same name is fine at any stage; a new name has to wait until the stored stage is
  // disconnected.
  if (initialized && *name != settings.interface_name && stage != Stage::kDisconnected) {
    return result.Error(std::string(contract::kErrorBadArgs),
                        "the interface name cannot change while a tunnel runs");
  }
  TunnelSettings next{*name, *vpn, *group};
  // The settings are kept only once the backend has accepted them, so the name compared above is
  // the one the backend works with.
  if (auto error = backend->Initialize(next)) return Fail(result, *error);
  settings = std::move(next);
  initialized = true;
  result.Success();
}

void TunnelChannel::State::Start(const EncodableMap& args, std::unique_ptr<MethodResult> result) {
  if (!initialized) {
    return result->Error(std::string(contract::kErrorNotInitialized), "start before initialize");
  }
  const std::optional<std::string> server = StringArg(args, contract::kServerAddressKey);
  const std::optional<std::string> text = StringArg(args, contract::kWgQuickConfigKey);
  const std::optional<std::string> provider =
      StringArg(args, contract::kProviderBundleIdentifierKey);
  if (!server || !text || !provider || server->empty()) {
    return result->Error(std::string(contract::kErrorBadArgs),
                         "start needs serverAddress (not empty), wgQuickConfig and "
                         "providerBundleIdentifier as texts");
  }
  auto parsed = ParseWgQuick(*text);
  // The details carry the line (0 for a fault of the whole text) and, when known, the key. The
  // value stays out, as it could be key material.
  if (auto* error = std::get_if<WgQuickError>(&parsed)) {
    EncodableMap details{{"line", static_cast<int32_t>(error->line)}};
    if (!error->key.empty()) details[EncodableValue("key")] = EncodableValue(error->key);
    return result->Error(std::string(contract::kErrorInvalidConfig),
                         "invalid config: " + error->message, details);
  }
  // From here the backend owns the reply: the caller hears nothing until the backend calls `done`.
  backend->Start(std::move(std::get<WgQuickConfig>(parsed)), *server,
                 ReplyLater(std::move(result)));
}

void TunnelChannel::State::Stop(std::unique_ptr<MethodResult> result) {
  if (!initialized) return result->Success();
  backend->Stop(ReplyLater(std::move(result)));
}

TunnelBackend::Done TunnelChannel::State::ReplyLater(std::unique_ptr<MethodResult> result) {
  // std::function needs a copyable target; the result is answered once.
  std::shared_ptr<MethodResult> shared(std::move(result));
  // The callback takes the runner, not `this`: it may run on a worker thread, and the state may be
  // gone when the posted task runs. The task owns the result itself, so it needs no state. The
  // runner must outlive the backend.
  engine::TaskRunner* task_runner = runner;
  return [task_runner, shared](std::optional<BackendError> error) {
    task_runner->PostTask([shared, error = std::move(error)] {
      if (error) {
        Fail(*shared, *error);
      } else {
        shared->Success();
      }
    });
  };
}

void TunnelChannel::State::OnStage(Stage next) {
  // Recorded even when nobody listens, so "stage" calls and a later listener start from the right
  // value.
  stage = next;
  if (!sink) return;
  // The app never sees "denied" as an event: it means the tunnel is down.
  std::string name(contract::StageName(next == Stage::kDenied ? Stage::kDisconnected : next));
  // Compares the names as sent, so denied followed by disconnected gives a single event.
  if (last_sent == name) return;
  last_sent = name;
  sink->Success(EncodableValue(name));
}

TunnelChannel::TunnelChannel(engine::BinaryMessenger* messenger, engine::TaskRunner* runner,
                             std::unique_ptr<TunnelBackend> backend)
    : state_(std::make_shared<State>(messenger, runner, std::move(backend))) {
  // The handlers below are held by members of the state itself; a strong pointer in them would
  // form a cycle and the state would never be freed.
  std::weak_ptr<State> weak = state_;
  // Runs on whatever thread the backend uses. The weak pointer is locked only inside the posted
  // task, so a backend thread never holds the last reference and never destroys the state.
  state_->backend->SetStageObserver([weak, runner](Stage stage) {
    runner->PostTask([weak, stage] {
      if (auto state = weak.lock()) state->OnStage(stage);
    });
  });
  state_->methods.SetMethodCallHandler(
      [weak](const engine::MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (auto state = weak.lock()) state->HandleCall(call, std::move(result));
      });
  engine::StreamHandler stream;
  stream.on_listen =
      [weak](const EncodableValue&,
             std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::StreamError> {
    if (auto state = weak.lock()) {
      // The present stage is not sent on listening: if it is connected, a repeated "connected" is
      // dropped and the first event is the next different name.
      state->sink = std::move(sink);
      // A new listener hears the next change, whatever the last one heard.
      state->last_sent = std::string(contract::StageName(
          state->stage == Stage::kDenied ? Stage::kDisconnected : state->stage));
    }
    return std::nullopt;
  };
  stream.on_cancel = [weak](const EncodableValue&) -> std::optional<engine::StreamError> {
    if (auto state = weak.lock()) state->sink.reset();
    return std::nullopt;
  };
  state_->events.SetStreamHandler(std::move(stream));
}

// Stage tasks still queued at this point find the weak pointer expired and do nothing.
TunnelChannel::~TunnelChannel() {
  // The backend first, while the channels still exist: a stop it runs on the
  // way out may still answer a caller.
  state_->backend.reset();
}

namespace {

// Ties the channel's life to the plug-in object, which the registrar takes over.
class TunnelPlugin final : public engine::Plugin {
 public:
  TunnelPlugin(engine::PluginRegistrar* registrar, std::unique_ptr<TunnelBackend> backend)
      : channel_(registrar->messenger(), registrar->task_runner(), std::move(backend)) {}

 private:
  TunnelChannel channel_;
};

}  // namespace

void RegisterWireguardTunnelPluginWithBackend(engine::PluginRegistrar* registrar,
                                              std::unique_ptr<TunnelBackend> backend) {
  registrar->AddPlugin(std::make_unique<TunnelPlugin>(registrar, std::move(backend)));
}

}  // namespace corvanta::plugins::wireguard
