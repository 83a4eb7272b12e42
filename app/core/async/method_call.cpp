#include "app/core/async/method_call.h"

#include "corvanta/engine/method_channel.h"

namespace corvanta::async {

PlatformError::PlatformError(std::string code, std::string message, engine::EncodableValue details)
    : std::runtime_error("PlatformException(" + code + ", " + message + ")"),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MissingPluginError::MissingPluginError(const std::string& channel, const std::string& method)
    : std::runtime_error("MissingPluginException(No implementation found for method " + method +
                         " on channel " + channel + ")") {}

Future<engine::EncodableValue> invokeMethod(engine::MethodChannel& channel,
                                            const std::string& method,
                                            engine::EncodableValue arguments) {
  // The frame keeps only the future: were it to hold the completer too, a
  // reply that never comes would keep the frame waiting forever.
  Completer<engine::EncodableValue> reply;
  auto answer = reply.future();
  channel.InvokeMethod(
      method, std::move(arguments),
      [reply = std::move(reply), name = channel.name(), method](engine::MethodResponse r) {
        using Kind = engine::MethodResponse::Kind;
        switch (r.kind) {
          case Kind::kSuccess:
            reply.Complete(std::move(r.value));
            break;
          case Kind::kError:
            reply.CompleteError(
                PlatformError(std::move(r.code), std::move(r.message), std::move(r.details)));
            break;
          case Kind::kNotImplemented:
            reply.CompleteError(MissingPluginError(name, method));
            break;
        }
      });
  // The channel may be gone by the time the reply comes: nothing here touches
  // it after this point.
  co_return co_await answer;
}

}  // namespace corvanta::async
