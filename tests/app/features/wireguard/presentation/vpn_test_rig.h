/*
 * Lets a test run app code against both far ends of its platform channels and then read what was
 * logged. FakeTunnel answers the tunnel calls and sends stage events, while FakeHost runs the
 * host's handlers over fakes and records the menu-bar states it receives. LogFolder points the
 * process-wide AppLogger at a folder of its own and parses the lines back, so two of them must not
 * be alive at once. The channel handlers capture the address of their fake, which therefore has to
 * stay in place while messages can still arrive.
 */
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/logging/app_logger.h"
#include "app/core/platform/device_client.h"
#include "app/core/platform/menu_bar_client.h"
#include "app/core/platform/tunnel_client.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"
#include "channel_harness.h"
#include "corvanta/channels/menu_bar.h"
#include "corvanta/channels/wireguard_tunnel.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/event_channel.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/host/device_identity.h"
#include "corvanta/host/host_channels.h"
#include "corvanta/host/menu_bar_channel.h"
#include "fake_identity_platform.h"

namespace corvanta::testing {

namespace wg = channels::wireguard_tunnel;

// The tunnel plug-in's end of its channel, scripted by the test. By default
// every call succeeds at once and a start makes the stage "connected".
// Answers a test wants to hold back are kept unanswered in `held`.
class FakeTunnel {
 public:
  using Answer = std::function<void(std::unique_ptr<engine::MethodResult>)>;

  explicit FakeTunnel(engine::BinaryMessenger* platform)
      : channel_(platform, std::string(wg::kChannel)),
        events_(platform, std::string(wg::kStageEventChannel)) {
    channel_.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          // Recorded before any answer is chosen, so count() includes calls that fail or are held
          // back.
          calls.push_back(call.method);
          if (call.method == wg::kStart) startArguments.push_back(call.arguments);
          auto it = answers.find(call.method);
          // A scripted answer skips the defaults below, including the change of stage: after a
          // failed start, a stage query still gives "disconnected" if that was the stage before.
          // An entry holding an empty function falls through to the defaults.
          if (it != answers.end() && it->second) {
            it->second(std::move(result));
            return;
          }
          if (call.method == wg::kStage) {
            result->Success(engine::EncodableValue(stage));
            return;
          }
          // Only the stored stage changes here and no event is sent, so a test that needs the
          // event calls Emit itself. With startsAs set to "connecting", a start succeeds and the
          // next stage query answers "connecting".
          if (call.method == wg::kStart) stage = startsAs;
          if (call.method == wg::kStop) stage = "disconnected";
          result->Success();
        });
    engine::StreamHandler handler;
    handler.on_listen =
        [this](const engine::EncodableValue&,
               std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::StreamError> {
      // The sink lives from listen to cancel, which is what listened() reports. Events emitted
      // outside that span are dropped, not queued.
      sink_ = std::move(sink);
      return std::nullopt;
    };
    handler.on_cancel =
        [this](const engine::EncodableValue&) -> std::optional<engine::StreamError> {
      sink_.reset();
      return std::nullopt;
    };
    events_.SetStreamHandler(std::move(handler));
  }

  // Sends a stage event with the wire name given.
  void Emit(const std::string& wireName) {
    // The stage is stored even when nobody listens, so a later stage query agrees with the last
    // event.
    stage = wireName;
    if (sink_) sink_->Success(engine::EncodableValue(wireName));
  }
  void EmitError(const std::string& code) {
    // The stored stage stays as it was, so a query after the stream error still gives the earlier
    // value.
    if (sink_) sink_->Error(code, "stream failed");
  }
  bool listened() const { return sink_ != nullptr; }

  void HoldStarts() {
    // The call stays open until the test completes the entry in `held`. Completing it does not
    // touch `stage`, so the test sets that too if a later query should see the tunnel up.
    answers[std::string(wg::kStart)] = [this](std::unique_ptr<engine::MethodResult> r) {
      held.push_back(std::move(r));
    };
  }
  void FailWith(std::string_view method, std::string code, std::string message = {},
                engine::EncodableValue details = {}) {
    // The values are captured by copy, and each later call of this method fails the same way until
    // its entry is replaced or erased. There is one entry per method, so failing kStart after
    // HoldStarts() ends the holding for new starts.
    answers[std::string(method)] = [code, message,
                                    details](std::unique_ptr<engine::MethodResult> r) {
      r->Error(code, message, details);
    };
  }
  void NotImplemented(std::string_view method) {
    answers[std::string(method)] = [](std::unique_ptr<engine::MethodResult> r) {
      r->NotImplemented();
    };
  }
  int count(std::string_view method) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(method)));
  }

  std::string stage = "disconnected";
  std::string startsAs = "connected";
  std::map<std::string, Answer> answers;
  std::vector<std::string> calls;
  // Gets one entry per start call, in order, even when the start is scripted to fail.
  std::vector<engine::EncodableValue> startArguments;
  std::vector<std::unique_ptr<engine::MethodResult>> held;

 private:
  engine::MethodChannel channel_;
  engine::EventChannel events_;
  std::unique_ptr<engine::EventSink> sink_;
};

// The host's side as the program wires it: the real device and menu-bar
// handlers, over a fake identity store and a fake disconnector (nothing here
// runs a system command).
class FakeHost {
 public:
  class Disconnector final : public host::OtherVpnDisconnector {
   public:
    bool DisconnectOtherVpns() override {
      ++calls;
      return result;
    }
    int calls = 0;
    // Set to false to have the disconnect report failure; the call is counted either way.
    bool result = true;
  };

  // `platform` is the messenger the channels talk over, while `platform_` is the fake identity
  // store behind identity_. Members are built in the order they are declared, so channels_ must
  // stay below the ones passed to it.
  explicit FakeHost(engine::BinaryMessenger* platform)
      : identity_(platform_, host::kLinuxIdentityLabels),
        channels_(platform, identity_, disconnector, log_, vpn_on) {
    // The host's own handler, with every state the app sends recorded.
    channels_.menu_bar_channel()->SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          // Recorded before the host's handler runs, so the arguments are kept exactly as sent,
          // whatever the handler makes of them.
          if (call.method == channels::menu_bar::kSetVpnState) sentStates.push_back(call.arguments);
          host::HandleMenuBarCall(call, std::move(result), vpn_on);
        });
  }

  // A tray command, as the host sends it; `answered` is set by its reply.
  void TrayCommand(std::string_view method,
                   std::optional<engine::MethodResponse>* answer = nullptr) {
    // The reply writes through the raw pointer, so the caller's `answer` must outlive the call.
    // With null the reply is ignored.
    channels_.menu_bar_channel()->InvokeMethod(std::string(method), {},
                                               [answer](engine::MethodResponse r) {
                                                 if (answer) *answer = std::move(r);
                                               });
  }

  bool vpn_on = false;
  Disconnector disconnector;
  std::vector<engine::EncodableValue> sentStates;

 private:
  host::testing::FakeIdentityPlatform platform_;
  host::DeviceIdentity identity_;
  host::testing::RecordingLog log_;
  host::HostChannels channels_;
};

// The app log in a temporary folder; Flow() gives the "vpn_flow" lines.
class LogFolder {
 public:
  struct Line {
    std::string tag;
    std::string message;
    nlohmann::ordered_json extra;
  };

  LogFolder() {
    // The process id keeps parallel test runs apart and the counter keeps folders within one run
    // apart: process 4711 gets names ending in 4711-0, then 4711-1.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvanta-vpn-test-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
    std::filesystem::create_directories(dir_);
    // The reset clears what an earlier test left in the logger, and the hooks go in before
    // initialize() so that it already sees them.
    AppLogger::Testing::reset();
    AppLogger::Testing::setConsole([](const std::string&) {});
    std::string base = dir_.string();
    // Every variable but APPDATA reads as unset through this hook, so the settings of the machine
    // running the test do not leak in.
    AppLogger::Testing::setEnvironment([base](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "APPDATA") return base;
      return std::nullopt;
    });
    // Ready at once: the folder exists and nothing is awaited.
    (void)AppLogger::initialize();
  }
  ~LogFolder() {
    AppLogger::Testing::reset();
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    auto path = AppLogger::logPath();
    // No log path gives an empty list, the same result as an empty log.
    if (!path) return lines;
    std::ifstream in(*path);
    std::string text;
    while (std::getline(in, text)) {
      // The file is read afresh on each call. A line that is not valid JSON, even a blank one,
      // throws and so fails the test.
      auto json = nlohmann::ordered_json::parse(text);
      // A missing tag or message becomes an empty string and a missing extra an empty object, so
      // tests can look up keys without checking first.
      lines.push_back({json.value("tag", ""), json.value("message", ""),
                       json.contains("extra") ? json["extra"] : nlohmann::ordered_json::object()});
    }
    return lines;
  }
  std::vector<Line> Tagged(std::string_view tag) const {
    std::vector<Line> out;
    for (auto& l : Lines()) {
      if (l.tag == tag) out.push_back(l);
    }
    return out;
  }
  std::vector<Line> Flow() const { return Tagged("vpn_flow"); }
  // Messages come in the order they were written, so a test can compare a whole flow with one
  // expected list.
  std::vector<std::string> FlowEvents() const {
    std::vector<std::string> events;
    for (auto& l : Flow()) events.push_back(l.message);
    return events;
  }
  size_t size() const { return Lines().size(); }

 private:
  static inline int next_ = 0;
  std::filesystem::path dir_;
};

// A WireGuard text as the service sends it.
inline std::string WgConfig(const std::string& endpoint, const std::string& dns = "127.0.0.1") {
  std::string text =
      "[Interface]\nPrivateKey = aGZtyC6ddSKxbF5raJPaoW1bqVIkdM4weLYvkY1kVZD=\n"
      "Address = 10.7.0.2/32\n";
  // An empty dns leaves the whole line out instead of writing a blank value, and the endpoint
  // below works the same way. WgConfig("") therefore gives a peer without an Endpoint but still
  // with the default DNS line.
  if (!dns.empty()) text += "DNS = " + dns + "\n";
  text +=
      "\n[Peer]\nPublicKey = d29ybGQtd29ybGQtd29ybGQtd29ybGQtd29ybGQtMTI=\n"
      "AllowedIPs = 10.7.0.0/24\n";
  if (!endpoint.empty()) text += "Endpoint = " + endpoint + "\n";
  return text;
}

}  // namespace corvanta::testing
