/*
 * Runs an event stream over a single channel name. The listener installs its message handler, then
 * sends a "listen" call; the producer's handler decodes it and hands on_listen a sink, whose
 * events go back as success or error envelopes, with an empty message marking the end. Both sides
 * count generations: a sink or callback compares the number it was made with against the current
 * one and goes silent when they differ. Both keep a raw messenger pointer that their destructors
 * may use, so the messenger must outlive them.
 */
#include "corvanta/engine/event_channel.h"

namespace corvanta::engine {

struct EventChannel::State {
  BinaryMessenger* messenger;
  std::string name;
  StreamHandler handler;
  // Bumped on every listen and cancel: a sink from an earlier subscription
  // sees a different number and goes quiet.
  int generation = 0;
  bool active = false;
};

namespace {

class ChannelSink final : public EventSink {
 public:
  ChannelSink(std::weak_ptr<EventChannel::State> state, int generation)
      : state_(std::move(state)), generation_(generation) {}

  void Success(const EncodableValue& event) override {
    Send(StandardMethodCodec::EncodeSuccessEnvelope(event));
  }
  void Error(const std::string& code, const std::string& message,
             const EncodableValue& details) override {
    Send(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
  void EndOfStream() override {
    // The empty message has to go out before active is cleared, since Send drops everything once
    // Live returns null.
    Send({});
    if (auto s = Live()) s->active = false;
  }

 private:
  // Null means the event is dropped. For example, a first listen gives its sink 1, cancel moves
  // the count to 2 and the next listen to 3, so the first sink stays silent even though active is
  // true again.
  std::shared_ptr<EventChannel::State> Live() const {
    auto s = state_.lock();
    if (!s || !s->active || s->generation != generation_) return nullptr;
    return s;
  }
  void Send(std::vector<uint8_t> bytes) {
    if (auto s = Live()) s->messenger->Send(s->name, std::move(bytes));
  }

  std::weak_ptr<EventChannel::State> state_;
  int generation_;
};

}  // namespace

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)), state_(std::make_shared<State>()) {
  state_->messenger = messenger;
  state_->name = name_;
}

EventChannel::~EventChannel() {
  messenger_->SetMessageHandler(name_, nullptr);
  // A delivery in progress may still hold the state, so releasing state_ alone would not silence
  // the sinks.
  state_->active = false;
}

void EventChannel::SetStreamHandler(StreamHandler handler) {
  state_->handler = std::move(handler);
  std::weak_ptr<State> weak = state_;
  messenger_->SetMessageHandler(name_, [weak](std::vector<uint8_t> message,
                                              BinaryResponder respond) {
    auto state = weak.lock();
    if (!state) return respond({});
    auto call = StandardMethodCodec::DecodeMethodCall(message.data(), message.size());
    if (!call) {
      return respond(StandardMethodCodec::EncodeErrorEnvelope("malformed_call", call.error, {}));
    }
    const std::string& method = call.value->method;
    std::optional<StreamError> error;
    if (method == "listen") {
      // A listen that arrives while a stream is active replaces it: the old one gets on_cancel
      // with null arguments, and an error returned from there is ignored.
      if (state->active && state->handler.on_cancel) state->handler.on_cancel(EncodableValue());
      // Opened before on_listen runs, so the sink can already send from inside it.
      state->active = true;
      int generation = ++state->generation;
      if (state->handler.on_listen) {
        error = state->handler.on_listen(call.value->arguments,
                                         std::make_unique<ChannelSink>(weak, generation));
      }
      if (error) state->active = false;
    } else if (method == "cancel") {
      if (!state->active) {
        error = StreamError{"error", "no active stream to cancel", {}};
      } else {
        // Closed before on_cancel runs, so events sent through the sink from there are dropped.
        state->active = false;
        ++state->generation;
        if (state->handler.on_cancel) error = state->handler.on_cancel(call.value->arguments);
      }
    } else {
      return respond({});
    }
    respond(error ? StandardMethodCodec::EncodeErrorEnvelope(error->code, error->message,
                                                             error->details)
                  : StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue()));
  });
}

EventChannelListener::EventChannelListener(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventChannelListener::~EventChannelListener() { Cancel(); }

void EventChannelListener::Listen(const EncodableValue& arguments, EventCallbacks callbacks) {
  Cancel();
  // The first Listen takes 1. A second one cancels, moving the count to 2, and takes 3, so
  // callbacks made with 1 no longer pass current().
  int generation = ++*generation_;
  std::weak_ptr<int> weak = generation_;
  auto shared_callbacks = std::make_shared<EventCallbacks>(std::move(callbacks));
  auto current = [weak, generation] {
    auto g = weak.lock();
    return g && *g == generation;
  };
  // Installed before the listen call goes out, so events the producer sends from inside on_listen
  // find a handler.
  messenger_->SetMessageHandler(
      name_, [current, shared_callbacks](std::vector<uint8_t> message, BinaryResponder respond) {
        // Answered first, so the responder is not reported as dropped. The lambda uses only its
        // captures, not the listener itself, so a callback may cancel or destroy the listener.
        respond({});
        if (!current()) return;
        if (message.empty()) {
          if (shared_callbacks->on_done) shared_callbacks->on_done();
          return;
        }
        auto envelope = StandardMethodCodec::DecodeEnvelope(message.data(), message.size());
        if (!envelope) {
          if (shared_callbacks->on_error) {
            shared_callbacks->on_error({"malformed_event", envelope.error, {}});
          }
        } else if (envelope.value->kind == MethodResponse::Kind::kSuccess) {
          if (shared_callbacks->on_event) shared_callbacks->on_event(envelope.value->value);
        } else if (shared_callbacks->on_error) {
          shared_callbacks->on_error(
              {envelope.value->code, envelope.value->message, envelope.value->details});
        }
      });
  listening_ = true;
  messenger_->Send(
      name_, StandardMethodCodec::EncodeMethodCall({"listen", arguments}),
      [current, shared_callbacks](std::vector<uint8_t> reply) {
        if (!current()) return;
        auto r = StandardMethodCodec::DecodeEnvelope(reply.data(), reply.size());
        if (!shared_callbacks->on_error) return;
        if (!r) {
          shared_callbacks->on_error({"malformed_reply", r.error, {}});
        } else if (r.value->kind == MethodResponse::Kind::kError) {
          shared_callbacks->on_error({r.value->code, r.value->message, r.value->details});
        } else if (r.value->kind == MethodResponse::Kind::kNotImplemented) {
          shared_callbacks->on_error({"not_implemented", "no stream handler on this channel", {}});
        }
      });
}

void EventChannelListener::Cancel() {
  if (!listening_) return;
  listening_ = false;
  // Silences a listen reply that is still on its way, since it holds the old number.
  ++*generation_;
  messenger_->SetMessageHandler(name_, nullptr);
  // No reply callback is passed, so the error the producer answers with when the stream has
  // already ended goes unread.
  messenger_->Send(name_, StandardMethodCodec::EncodeMethodCall({"cancel", EncodableValue()}));
}

}  // namespace corvanta::engine
