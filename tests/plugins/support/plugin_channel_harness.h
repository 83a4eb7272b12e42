#pragma once

#include <string>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta::plugins::testing {

// A messenger pipe drained by hand with the app's end of one plug-in
// channel: the handler under test goes on platform(), and Call() runs one
// call through the codec and returns the decoded answer.
class PluginChannelHarness {
 public:
  explicit PluginChannelHarness(std::string channel)
      : app_(&pipe_.application(), std::move(channel)) {}

  engine::BinaryMessenger* platform() { return &pipe_.platform(); }

  engine::MethodResponse Call(const std::string& method, engine::EncodableValue arguments = {}) {
    engine::MethodResponse response = engine::MethodResponse::Error("harness", "no response");
    app_.InvokeMethod(method, std::move(arguments),
                      [&](engine::MethodResponse r) { response = std::move(r); });
    runner_.RunUntilIdle();
    return response;
  }

 private:
  engine::ManualTaskRunner runner_;
  engine::MessengerPipe pipe_{&runner_};
  engine::MethodChannel app_;
};

}  // namespace corvanta::plugins::testing
