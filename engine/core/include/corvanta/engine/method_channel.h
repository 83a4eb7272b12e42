#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/standard_codec.h"

namespace corvanta::engine {

// The answering side's handle for one call: answer exactly once with
// Success, Error or NotImplemented. A second answer is reported and ignored;
// a result destroyed unanswered is reported and answers the caller with the
// error code kNoReplyCode, so the caller never waits forever.
class MethodResult {
 public:
  static constexpr const char* kNoReplyCode = "no_reply";

  MethodResult(std::string channel, BinaryResponder responder, MessengerDiagnostics diagnostics);
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  ~MethodResult();

  void Success(const EncodableValue& value = EncodableValue());
  void Error(const std::string& code, const std::string& message = {},
             const EncodableValue& details = EncodableValue());
  void NotImplemented();

  bool answered() const { return answered_; }

 private:
  bool Claim(const char* what);

  std::string channel_;
  BinaryResponder responder_;
  MessengerDiagnostics diagnostics_;
  bool answered_ = false;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodResponseHandler = std::function<void(MethodResponse response)>;

// A named channel of method calls over a messenger with the standard method
// codec. The channel must outlive neither its messenger nor the handler's
// captures; destroying it removes its handler.
class MethodChannel {
 public:
  // Error code a caller sees when the reply bytes could not be decoded.
  static constexpr const char* kMalformedReplyCode = "malformed_reply";

  MethodChannel(BinaryMessenger* messenger, std::string name,
                MessengerDiagnostics diagnostics = nullptr);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // on_response may be empty when the caller does not care about the answer.
  void InvokeMethod(const std::string& method, EncodableValue arguments = {},
                    MethodResponseHandler on_response = nullptr);

  // An empty handler removes it; calls then answer "not implemented".
  void SetMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  MessengerDiagnostics diagnostics_;
  bool has_handler_ = false;
};

}  // namespace corvanta::engine
