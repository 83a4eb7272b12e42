#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/async/errors.h"
#include "app/core/async/runtime.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta::async {

template <typename T>
class Future;

namespace detail {

struct Unit {};

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// The result shared by a future, its copies and whatever completes it.
// Continuations are never run from inside Set*: each is posted to the event
// loop, so a waiter never resumes inside the completer's stack frame.
//
// Settling without a runtime drops the continuations. A future can settle
// after the app's runtime is gone and nothing can be made to outlive that:
// the engine discards queued channel replies when it destroys its task runner
// (after the app module), a dropped Completer settles from its destructor,
// and an HTTP connection may finish after the module has shut down. With no
// loop left to run them, the waiters are simply never resumed; throwing
// instead would end the process from a destructor.
template <typename T>
struct SharedState {
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  std::vector<std::function<void()>> continuations;

  bool ready() const { return value.has_value() || error; }

  void Settle() {
    auto pending = std::move(continuations);
    continuations.clear();
    engine::TaskRunner* executor = InstalledExecutor();
    if (!executor) return;  // dropped here; destroying them may settle others
    for (auto& c : pending) executor->PostTask(std::move(c));
  }
  void SetValue(Stored<T> v) {
    if (ready()) return;
    value.emplace(std::move(v));
    Settle();
  }
  void SetError(std::exception_ptr e) {
    if (ready()) return;
    error = std::move(e);
    Settle();
  }
  void OnReady(std::function<void()> continuation) {
    if (ready()) {
      // Like Settle: with no runtime the continuation is dropped.
      if (engine::TaskRunner* executor = InstalledExecutor()) {
        executor->PostTask(std::move(continuation));
      }
    } else {
      continuations.push_back(std::move(continuation));
    }
  }
};

template <typename T>
struct PromiseBase {
  std::shared_ptr<SharedState<T>> state = std::make_shared<SharedState<T>>();

  Future<T> get_return_object();
  // Eager: the body runs at once, up to its first suspension.
  std::suspend_never initial_suspend() noexcept { return {}; }
  // The frame frees itself when the body ends; the result lives in the state.
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->SetError(std::current_exception()); }
};

template <typename T>
struct Promise : PromiseBase<T> {
  void return_value(T v) { this->state->SetValue(std::move(v)); }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { state->SetValue(Unit{}); }
};

}  // namespace detail

// An eager, shareable result of an asynchronous operation. A coroutine that
// returns Future<T> starts when called. Any number of coroutines may await
// the same future; each gets a copy of the value or the exception rethrown.
// Awaiting a finished future does not suspend; otherwise the awaiter resumes
// from the event loop after the future finishes.
template <typename T>
class [[nodiscard]] Future {
 public:
  using promise_type = detail::Promise<T>;
  using State = detail::SharedState<T>;

  Future() = default;
  explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  bool ready() const { return state_ && state_->ready(); }
  bool failed() const { return state_ && state_->error; }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

  // The value of a finished future; rethrows its error.
  decltype(auto) get() const {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->value);
  }

  // Runs continuation from the event loop once the future has finished.
  void OnReady(std::function<void()> continuation) const {
    state_->OnReady(std::move(continuation));
  }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->ready(); }
      void await_suspend(std::coroutine_handle<> h) const {
        state->OnReady([h] { h.resume(); });
      }
      T await_resume() const {
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return *state->value;
      }
    };
    return Awaiter{state_};
  }

  static Future FromValue(detail::Stored<T> v = {}) {
    auto state = std::make_shared<State>();
    state->value.emplace(std::move(v));
    return Future(std::move(state));
  }
  static Future FromError(std::exception_ptr e) {
    auto state = std::make_shared<State>();
    state->error = std::move(e);
    return Future(std::move(state));
  }

 private:
  std::shared_ptr<State> state_;
};

template <typename T>
Future<T> detail::PromiseBase<T>::get_return_object() {
  return Future<T>(state);
}

// The completing side of a future that is not a coroutine. Copies share one
// future; when the last copy goes away unfinished, the future fails with
// BrokenPromiseError so no waiter hangs.
template <typename T>
class Completer {
 public:
  Completer() : core_(std::make_shared<Core>()) {}

  Future<T> future() const { return Future<T>(core_->state); }
  bool completed() const { return core_->state->ready(); }

  template <typename U = T>
  requires(!std::is_void_v<U>) void Complete(U value) const {
    core_->state->SetValue(std::move(value));
  }
  template <typename U = T>
  requires std::is_void_v<U>
  void Complete() const { core_->state->SetValue(detail::Unit{}); }
  void CompleteError(std::exception_ptr error) const { core_->state->SetError(std::move(error)); }
  template <typename E>
  void CompleteError(E error) const {
    CompleteError(std::make_exception_ptr(std::move(error)));
  }

 private:
  struct Core {
    std::shared_ptr<detail::SharedState<T>> state = std::make_shared<detail::SharedState<T>>();
    ~Core() {
      if (!state->ready()) state->SetError(std::make_exception_ptr(BrokenPromiseError()));
    }
  };
  std::shared_ptr<Core> core_;
};

// Lets a task run on its own. An exception it ends with goes to the
// uncaught-error handler instead of vanishing or reaching the event loop.
template <typename T>
void Detach(Future<T> future) {
  if (!future.valid()) return;
  future.OnReady([future] {
    if (auto e = future.error()) ReportUncaughtError(e);
  });
}

// A flag an owner holds and its coroutines check after every suspension: once
// the owner is gone, the guard reads false and the coroutine skips every step
// that would touch it.
class LivenessGuard {
 public:
  explicit operator bool() const { return !token_.expired(); }

 private:
  friend class Liveness;
  explicit LivenessGuard(std::weak_ptr<void> token) : token_(std::move(token)) {}
  std::weak_ptr<void> token_;
};

class Liveness {
 public:
  Liveness() = default;
  // Copying an owner must not share its liveness.
  Liveness(const Liveness&) : Liveness() {}
  Liveness& operator=(const Liveness&) { return *this; }

  LivenessGuard guard() const { return LivenessGuard(token_); }
  // Ends liveness early (an owner that is being torn down in steps).
  void Kill() { token_ = std::make_shared<char>(); }

 private:
  std::shared_ptr<void> token_ = std::make_shared<char>();
};

}  // namespace corvanta::async
