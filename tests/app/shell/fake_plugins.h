#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvanta/engine/method_channel.h"

namespace corvanta::testing {

// Answers calls on one channel from a table and records them in order.
class FakePlugin {
 public:
  using Answer =
      std::function<void(const engine::EncodableValue& args, engine::MethodResult& result)>;

  FakePlugin(engine::BinaryMessenger* platform, const std::string& channel,
             std::vector<std::string>* log)
      : channel_(std::make_unique<engine::MethodChannel>(platform, channel)), log_(log) {
    channel_->SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          std::string entry = call.method;
          if (!call.arguments.IsNull()) entry += " " + engine::ToDebugString(call.arguments);
          log_->push_back(entry);
          auto it = answers_.find(call.method);
          if (it != answers_.end()) {
            it->second(call.arguments, *result);
          } else {
            result->Success();
          }
        });
  }

  void answer(const std::string& method, Answer a) { answers_[method] = std::move(a); }
  void value(const std::string& method, engine::EncodableValue v) {
    answers_[method] = [v](const engine::EncodableValue&, engine::MethodResult& r) {
      r.Success(v);
    };
  }

 private:
  std::unique_ptr<engine::MethodChannel> channel_;
  std::vector<std::string>* log_;
  std::map<std::string, Answer> answers_;
};

}  // namespace corvanta::testing
