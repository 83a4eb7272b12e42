/*
 * Plays the platform's side of a method channel in tests. Each incoming call goes into a text log,
 * which several fakes can share to show the order across channels, and into the fake's own typed
 * list. It is then answered from a table keyed by method name.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "corvanta/engine/method_channel.h"

namespace corvanta::testing {

// Answers calls on one channel from a table and records them in order.
class FakePlugin {
 public:
  using Answer =
      std::function<void(const engine::EncodableValue& args, engine::MethodResult& result)>;

  // The log is borrowed and must outlive the fake.
  FakePlugin(engine::BinaryMessenger* platform, const std::string& channel,
             std::vector<std::string>* log)
      : channel_(std::make_unique<engine::MethodChannel>(platform, channel)), log_(log) {
    // The handler captures this, so the fake must stay at one address while calls can still
    // arrive.
    channel_->SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          std::string entry = call.method;
          if (!call.arguments.IsNull()) entry += " " + engine::ToDebugString(call.arguments);
          // Recorded before the answer is looked up, so a call answered with an error is still in
          // both lists.
          log_->push_back(entry);
          received_.push_back({call.method, call.arguments});
          auto it = answers_.find(call.method);
          if (it != answers_.end()) {
            it->second(call.arguments, *result);
          } else {
            // A method without an entry succeeds with no value, so tests set only the answers they
            // care about.
            result->Success();
          }
        });
  }

  struct Call {
    std::string method;
    engine::EncodableValue arguments;
    bool operator==(const Call&) const = default;
  };
  // Every call on this channel, in order, with its arguments as sent.
  const std::vector<Call>& received() const { return received_; }

  // A later answer replaces the earlier one, which lets a test override its fixture's defaults.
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
  std::vector<Call> received_;
};

inline void PrintTo(const FakePlugin::Call& call, std::ostream* os) {
  *os << call.method << " " << engine::ToDebugString(call.arguments);
}

}  // namespace corvanta::testing
