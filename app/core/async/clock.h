#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace corvanta::async {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A pending one-shot timer; destroying or cancelling it stops it firing.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Timer(Timer&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      Cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ~Timer() { Cancel(); }

  void Cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }
  explicit operator bool() const { return cancel_ != nullptr; }

 private:
  std::function<void()> cancel_;
};

// The one source of time and timers. Nothing in the app reads the system
// clock or starts a timer except through this, so tests drive time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Calls fire once, from the event loop, after at least `after`.
  [[nodiscard]] virtual Timer StartTimer(Duration after, std::function<void()> fire) = 0;
};

// Time that moves only when a test says so.
class FakeClock final : public Clock {
 public:
  TimePoint Now() const override { return now_; }
  Timer StartTimer(Duration after, std::function<void()> fire) override;

  // Moves time forward, firing due timers in due-time order (ties in start
  // order), each with Now() at its due time.
  void Advance(Duration by);
  size_t pending() const { return timers_->size(); }

 private:
  using Key = std::pair<TimePoint, uint64_t>;
  TimePoint now_{};
  uint64_t next_id_ = 0;
  std::shared_ptr<std::map<Key, std::function<void()>>> timers_ =
      std::make_shared<std::map<Key, std::function<void()>>>();
};

}  // namespace corvanta::async
