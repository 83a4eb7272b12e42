/*
 * Keeps fake timers in a map ordered by due time and start number, so Advance can take the
 * earliest one each round.
 */
#include "app/core/async/clock.h"

namespace corvanta::async {

Timer FakeClock::StartTimer(Duration after, std::function<void()> fire) {
  if (after < Duration::zero()) after = Duration::zero();
  Key key{now_ + after, next_id_++};
  timers_->emplace(key, std::move(fire));
  std::weak_ptr<std::map<Key, std::function<void()>>> weak = timers_;
  return Timer([weak, key] {
    if (auto timers = weak.lock()) timers->erase(key);
  });
}

void FakeClock::Advance(Duration by) {
  TimePoint end = now_ + by;
  while (!timers_->empty() && timers_->begin()->first.first <= end) {
    // Taken out before the call, so the callback may start or cancel timers without disturbing it.
    auto node = timers_->extract(timers_->begin());
    now_ = node.key().first;
    node.mapped()();
  }
  now_ = end;
}

}  // namespace corvanta::async
