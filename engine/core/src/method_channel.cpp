/*
 * Carries method calls over a BinaryMessenger in both directions, using StandardMethodCodec for
 * the bytes. An outgoing call is encoded and sent, and its reply is decoded into a MethodResponse
 * for the caller. An incoming message is decoded and passed to the handler with a MethodResult,
 * which owns the responder and sees that it is answered once. A handler that keeps the
 * MethodResult can answer later; one that lets it go unanswered causes an error reply from the
 * destructor.
 */
#include "corvanta/engine/method_channel.h"

#include <cstdio>

namespace corvanta::engine {
namespace {

void Report(const MessengerDiagnostics& diagnostics, const std::string& channel,
            const std::string& what) {
  if (diagnostics) {
    diagnostics(channel, what);
  } else {
    std::fprintf(stderr, "method channel '%s': %s\n", channel.c_str(), what.c_str());
  }
}

}  // namespace

MethodResult::MethodResult(std::string channel, BinaryResponder responder,
                           MessengerDiagnostics diagnostics)
    : channel_(std::move(channel)),
      responder_(std::move(responder)),
      diagnostics_(std::move(diagnostics)) {}

MethodResult::~MethodResult() {
  if (answered_) return;
  Report(diagnostics_, channel_, "method result dropped without a reply");
  answered_ = true;
  responder_(StandardMethodCodec::EncodeErrorEnvelope(
      kNoReplyCode, "the handler finished without answering", EncodableValue()));
}

// Returns true for the first answer only. The flag is set before the responder runs, so an answer
// made from inside the responder is already refused.
bool MethodResult::Claim(const char* what) {
  if (answered_) {
    Report(diagnostics_, channel_, std::string("second answer ignored: ") + what);
    return false;
  }
  answered_ = true;
  return true;
}

void MethodResult::Success(const EncodableValue& value) {
  if (Claim("success")) responder_(StandardMethodCodec::EncodeSuccessEnvelope(value));
}

void MethodResult::Error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
  if (Claim("error")) {
    responder_(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
}

void MethodResult::NotImplemented() {
  // Empty bytes, without even an envelope tag, are what DecodeEnvelope reads as not implemented.
  if (Claim("not implemented")) responder_({});
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name,
                             MessengerDiagnostics diagnostics)
    : messenger_(messenger), name_(std::move(name)), diagnostics_(std::move(diagnostics)) {}

MethodChannel::~MethodChannel() {
  // A channel used only for sending must not clear a handler that something else set under the
  // same name.
  if (has_handler_) messenger_->SetMessageHandler(name_, nullptr);
}

void MethodChannel::InvokeMethod(const std::string& method, EncodableValue arguments,
                                 MethodResponseHandler on_response) {
  BinaryReply reply;
  if (on_response) {
    reply = [on_response = std::move(on_response)](std::vector<uint8_t> bytes) {
      auto decoded = StandardMethodCodec::DecodeEnvelope(bytes.data(), bytes.size());
      if (decoded) {
        on_response(std::move(*decoded.value));
      } else {
        // Undecodable bytes still reach the caller, as an error response, so it is not left
        // waiting.
        on_response(MethodResponse::Error(kMalformedReplyCode, decoded.error));
      }
    };
  }
  messenger_->Send(name_, StandardMethodCodec::EncodeMethodCall({method, std::move(arguments)}),
                   std::move(reply));
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    has_handler_ = false;
    return;
  }
  has_handler_ = true;
  messenger_->SetMessageHandler(
      name_, [name = name_, diagnostics = diagnostics_, handler = std::move(handler)](
                 std::vector<uint8_t> message, BinaryResponder respond) {
        auto call = StandardMethodCodec::DecodeMethodCall(message.data(), message.size());
        // Built before the decode result is checked, so a malformed call is answered through it as
        // well.
        auto result = std::make_unique<MethodResult>(name, std::move(respond), diagnostics);
        if (!call) {
          Report(diagnostics, name, "malformed method call: " + call.error);
          result->Error("malformed_call", call.error);
          return;
        }
        handler(*call.value, std::move(result));
      });
}

}  // namespace corvanta::engine
