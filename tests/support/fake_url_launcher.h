#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvanta/channels/url_launcher.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"

namespace corvanta::testing {

// The URL launcher plug-in's end of its channel: records every address and
// answers as told (the system took it, refused it, or the call failed).
class FakeUrlLauncher {
 public:
  explicit FakeUrlLauncher(engine::BinaryMessenger* platform)
      : channel_(platform, std::string(channels::url_launcher::kChannel)) {
    channel_.SetMethodCallHandler([this](const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result) {
      const auto& args = call.arguments.Get<engine::EncodableMap>();
      opened.push_back(args.at(engine::EncodableValue(std::string(channels::url_launcher::kUrlKey)))
                           .Get<std::string>());
      if (!errorCode.empty()) {
        result->Error(errorCode, "refused");
      } else {
        result->Success(engine::EncodableValue(answer));
      }
    });
  }
  bool answer = true;
  std::string errorCode;
  std::vector<std::string> opened;

 private:
  engine::MethodChannel channel_;
};

}  // namespace corvanta::testing
