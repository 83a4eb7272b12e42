/*
 * Connects two messenger endpoints through handler tables held in Shared. Send posts a task; when
 * the runner reaches it, the task finds the peer's handler and gives it the bytes with a
 * responder, whose answer travels back as a second posted task. Tasks, endpoints and responders
 * hold Shared weakly, so once the pipe is destroyed, pending sends and replies do nothing. The
 * runner is a raw pointer and must outlive the pipe.
 */
#include "corvanta/engine/binary_messenger.h"

#include <cstdio>
#include <map>

#include "corvanta/engine/task_runner.h"

namespace corvanta::engine {

struct MessengerPipe::Shared {
  TaskRunner* runner;
  MessengerDiagnostics diagnostics;
  // Cleared when the pipe goes away: posted tasks then do nothing instead of
  // reaching handlers that no longer exist.
  bool alive = true;
  // Indexed by endpoint: 0 is the platform side, 1 the application side. An endpoint registers in
  // its own table and sends to the other's.
  std::map<std::string, BinaryMessageHandler> handlers[2];

  void Report(const std::string& channel, const std::string& what) const {
    if (diagnostics) {
      diagnostics(channel, what);
    } else {
      std::fprintf(stderr, "messenger: %s on channel '%s'\n", what.c_str(), channel.c_str());
    }
  }
};

struct BinaryResponder::State {
  std::weak_ptr<MessengerPipe::Shared> shared;
  std::string channel;
  BinaryReply reply;
  bool answered = false;
};

// A responder destroyed unanswered sends an empty reply, so while the pipe lives the sender's
// callback still runs.
BinaryResponder::~BinaryResponder() {
  if (!state_ || state_->answered) return;
  if (auto shared = state_->shared.lock()) shared->Report(state_->channel, "reply dropped");
  (*this)({});
}

void BinaryResponder::operator()(std::vector<uint8_t> reply) {
  if (!state_) return;
  auto shared = state_->shared.lock();
  if (state_->answered) {
    if (shared) shared->Report(state_->channel, "replied more than once");
    return;
  }
  // Marked before the early return below, so answering a sender that passed no callback still
  // counts and the destructor does not report a dropped reply.
  state_->answered = true;
  if (!shared || !state_->reply) return;
  shared->runner->PostTask(
      [weak = state_->shared, cb = std::move(state_->reply), bytes = std::move(reply)]() mutable {
        auto s = weak.lock();
        if (s && s->alive) cb(std::move(bytes));
      });
}

class MessengerPipe::Endpoint final : public BinaryMessenger {
 public:
  Endpoint(std::weak_ptr<Shared> shared, int self) : shared_(std::move(shared)), self_(self) {}

  void Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply) override {
    auto shared = shared_.lock();
    if (!shared) return;
    // Endpoint 0 gives 1 and endpoint 1 gives 0. The lookup waits for delivery, so a handler set
    // after Send but before the task runs still gets the message.
    int peer = 1 - self_;
    shared->runner->PostTask([weak = shared_, peer, channel, message = std::move(message),
                              reply = std::move(reply)]() mutable {
      auto s = weak.lock();
      if (!s || !s->alive) return;
      auto state = std::make_shared<BinaryResponder::State>();
      state->shared = weak;
      state->channel = channel;
      state->reply = std::move(reply);
      BinaryResponder responder(std::move(state));
      auto it = s->handlers[peer].find(channel);
      if (it == s->handlers[peer].end()) {
        responder({});  // nobody listens: "not implemented"
        return;
      }
      // A copy, so a handler may replace or remove itself while it runs.
      BinaryMessageHandler handler = it->second;
      handler(std::move(message), std::move(responder));
    });
  }

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    auto shared = shared_.lock();
    if (!shared) return;
    if (handler) {
      shared->handlers[self_][channel] = std::move(handler);
    } else {
      shared->handlers[self_].erase(channel);
    }
  }

 private:
  std::weak_ptr<Shared> shared_;
  int self_;
};

MessengerPipe::MessengerPipe(TaskRunner* runner, MessengerDiagnostics diagnostics)
    : shared_(std::make_shared<Shared>()) {
  shared_->runner = runner;
  shared_->diagnostics = std::move(diagnostics);
  platform_ = std::make_unique<Endpoint>(shared_, 0);
  application_ = std::make_unique<Endpoint>(shared_, 1);
}

MessengerPipe::~MessengerPipe() {
  // Goes first: clearing the tables may destroy unanswered responders, which still post to the
  // runner, and those tasks must find the pipe closed.
  shared_->alive = false;
  // Handlers may hold responders or channels; drop them before the endpoints.
  for (auto& table : shared_->handlers) table.clear();
}

BinaryMessenger& MessengerPipe::platform() { return *platform_; }
BinaryMessenger& MessengerPipe::application() { return *application_; }

}  // namespace corvanta::engine
