#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/task_runner.h"
#include "corvanta/host/native_log.h"

namespace corvanta::host::testing {

// A messenger pipe drained by hand, with a channel on each end: the host's
// (platform end) and the app's (application end). Call() runs one app call
// through the codec and returns the decoded answer.
class ChannelHarness {
 public:
  explicit ChannelHarness(const std::string& name)
      : pipe_(&runner_, [this](const std::string&,
                               const std::string& what) { diagnostics_.push_back(what); }),
        host_(&pipe_.platform(), name),
        app_(&pipe_.application(), name) {
    app_.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          app_calls_.push_back(call);
          result->Success();
        });
  }

  engine::MethodResponse Call(const std::string& method, engine::EncodableValue arguments = {}) {
    std::optional<engine::MethodResponse> response;
    app_.InvokeMethod(method, std::move(arguments),
                      [&](engine::MethodResponse r) { response = std::move(r); });
    runner_.RunUntilIdle();
    if (!response) return engine::MethodResponse::Error("harness", "no response");
    return *response;
  }

  // Host-to-app calls seen so far (after draining the runner).
  std::vector<std::string> AppCallNames() {
    runner_.RunUntilIdle();
    std::vector<std::string> names;
    for (const auto& call : app_calls_) names.push_back(call.method);
    return names;
  }
  const std::vector<engine::MethodCall>& app_calls() const { return app_calls_; }

  engine::MethodChannel& host() { return host_; }
  engine::ManualTaskRunner& runner() { return runner_; }
  // Dropped or double replies the messenger noticed; a correct handler
  // leaves this empty.
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }

 private:
  engine::ManualTaskRunner runner_;
  std::vector<std::string> diagnostics_;
  engine::MessengerPipe pipe_;
  engine::MethodChannel host_;
  engine::MethodChannel app_;
  std::vector<engine::MethodCall> app_calls_;
};

class RecordingLog final : public NativeLog {
 public:
  void Write(std::string_view message) override { lines.emplace_back(message); }
  std::vector<std::string> lines;
};

}  // namespace corvanta::host::testing
