#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::engine {

class TaskRunner;

// The answer to one message. Empty bytes mean "no handler" (not implemented).
using BinaryReply = std::function<void(std::vector<uint8_t> reply)>;

// The responder a handler gets: call it once. Calling it again is reported and
// ignored; dropping it unanswered is reported and answers the sender with an
// empty reply, so no sender waits forever.
class BinaryResponder {
 public:
  BinaryResponder() = default;
  BinaryResponder(BinaryResponder&&) noexcept = default;
  BinaryResponder& operator=(BinaryResponder&&) noexcept = default;
  ~BinaryResponder();

  void operator()(std::vector<uint8_t> reply);
  explicit operator bool() const { return state_ != nullptr; }

  // State is private to the messenger; only it can make a live responder.
  struct State;
  explicit BinaryResponder(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

using BinaryMessageHandler =
    std::function<void(std::vector<uint8_t> message, BinaryResponder respond)>;

// Problems a messenger detects but cannot hand to anyone (a dropped or double
// reply). The default writes to stderr.
using MessengerDiagnostics =
    std::function<void(const std::string& channel, const std::string& what)>;

// One end of a two-ended message pipe. Send() delivers to the handler that the
// other end registered for the channel; the reply comes back to this end.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // reply may be empty when the sender wants no answer.
  virtual void Send(const std::string& channel, std::vector<uint8_t> message,
                    BinaryReply reply = nullptr) = 0;
  // An empty handler removes the registration.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// Joins the platform side (host and plug-ins) and the application side. Every
// delivery and every reply is posted through the task runner: nothing is
// called re-entrantly from inside Send() or a responder.
class MessengerPipe {
 public:
  explicit MessengerPipe(TaskRunner* runner, MessengerDiagnostics diagnostics = nullptr);
  ~MessengerPipe();
  MessengerPipe(const MessengerPipe&) = delete;
  MessengerPipe& operator=(const MessengerPipe&) = delete;

  BinaryMessenger& platform();
  BinaryMessenger& application();

  struct Shared;

 private:
  class Endpoint;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Endpoint> platform_;
  std::unique_ptr<Endpoint> application_;
};

}  // namespace corvanta::engine
