#include "app/core/async/timing.h"

namespace corvanta::async {

Future<void> delay(Duration d) {
  // Only the timer holds the completer: if the clock drops the timer, the
  // promise breaks and this frame ends instead of waiting forever.
  Completer<void> done;
  auto fired = done.future();
  Timer timer = CurrentClock().StartTimer(d, [done = std::move(done)] { done.Complete(); });
  co_await fired;
}

}  // namespace corvanta::async
