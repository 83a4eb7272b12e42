#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/standard_codec.h"

namespace corvanta::engine {

struct StreamError {
  std::string code;
  std::string message;
  EncodableValue details;
};

// The producer's outlet. Events after EndOfStream, or after the listener
// cancelled, are dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Success(const EncodableValue& event = EncodableValue()) = 0;
  virtual void Error(const std::string& code, const std::string& message = {},
                     const EncodableValue& details = EncodableValue()) = 0;
  virtual void EndOfStream() = 0;
};

struct StreamHandler {
  // Returns an error to refuse the subscription.
  std::function<std::optional<StreamError>(const EncodableValue& arguments,
                                           std::unique_ptr<EventSink> sink)>
      on_listen;
  std::function<std::optional<StreamError>(const EncodableValue& arguments)> on_cancel;
};

// Producer side of a stream: answers the "listen" and "cancel" calls that a
// listener sends on the channel, and sends events back on the same name.
class EventChannel {
 public:
  EventChannel(BinaryMessenger* messenger, std::string name);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void SetStreamHandler(StreamHandler handler);

  struct State;

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  std::shared_ptr<State> state_;
};

struct EventCallbacks {
  std::function<void(const EncodableValue&)> on_event;
  std::function<void(const StreamError&)> on_error;  // also a refused listen
  std::function<void()> on_done;
};

// Listener side of a stream. Listening again cancels the previous
// subscription first; destroying the listener cancels.
class EventChannelListener {
 public:
  EventChannelListener(BinaryMessenger* messenger, std::string name);
  ~EventChannelListener();
  EventChannelListener(const EventChannelListener&) = delete;
  EventChannelListener& operator=(const EventChannelListener&) = delete;

  void Listen(const EncodableValue& arguments, EventCallbacks callbacks);
  void Cancel();
  bool listening() const { return listening_; }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  bool listening_ = false;
  // Replies and events for an old subscription check this before calling out.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace corvanta::engine
