#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace corvanta {

// Ends a subscription when destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void reset() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }

 private:
  std::function<void()> cancel_;
};

// Holds one immutable record. Every assignment replaces it and tells every
// listener at once, in the order they subscribed, before it returns: records
// have no value equality, so an assignment of equal fields notifies too. A
// holder whose records are compared by value checks that itself.
template <typename T>
class StateNotifier {
 public:
  using Listener = std::function<void(const T&)>;

  explicit StateNotifier(T initial) : state_(std::move(initial)) {}
  virtual ~StateNotifier() = default;

  const T& state() const { return state_; }

  [[nodiscard]] Subscription listen(Listener listener) {
    int id = next_id_++;
    listeners_->emplace(id, std::move(listener));
    std::weak_ptr<std::map<int, Listener>> weak = listeners_;
    return Subscription([weak, id] {
      if (auto l = weak.lock()) l->erase(id);
    });
  }

 protected:
  void setState(T next) {
    state_ = std::move(next);
    // A listener may unsubscribe others (or itself) while we walk: copy first.
    auto snapshot = *listeners_;
    for (auto& [id, listener] : snapshot) {
      if (listeners_->count(id)) listener(state_);
    }
  }
  // Drops every listener (a holder that has ended); their subscriptions
  // become no-ops.
  void clearListeners() { listeners_->clear(); }

 private:
  T state_;
  int next_id_ = 0;
  std::shared_ptr<std::map<int, Listener>> listeners_ = std::make_shared<std::map<int, Listener>>();
};

}  // namespace corvanta
