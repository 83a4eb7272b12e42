#pragma once

#include <stdexcept>
#include <string>

#include "app/core/async/future.h"
#include "corvanta/engine/encodable_value.h"

namespace corvanta::engine {
class MethodChannel;
}

namespace corvanta::async {

// The other side answered a call with an error.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, std::string message, engine::EncodableValue details);
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const engine::EncodableValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  engine::EncodableValue details_;
};

// Nobody answers the method on that channel ("not implemented").
class MissingPluginError : public std::runtime_error {
 public:
  MissingPluginError(const std::string& channel, const std::string& method);
};

// Calls a method and finishes with its value; an error reply fails with
// PlatformError, a "not implemented" reply with MissingPluginError.
Future<engine::EncodableValue> invokeMethod(engine::MethodChannel& channel,
                                            const std::string& method,
                                            engine::EncodableValue arguments = {});

}  // namespace corvanta::async
