#pragma once

#include <string>

#include "app/core/async/clock.h"
#include "app/core/async/future.h"

namespace corvanta::async {

// Finishes after `d` on the current clock.
Future<void> delay(Duration d);

// The future's own result if it finishes within `limit`, else TimeoutError.
// The awaited operation is not cancelled; its late result is ignored.
template <typename T>
Future<T> timeout(Future<T> future, Duration limit, std::string what = "operation") {
  Completer<T> race;
  auto winner = race.future();
  future.OnReady([future, race] {
    if (race.completed()) return;
    if (auto e = future.error()) {
      race.CompleteError(e);
    } else if constexpr (std::is_void_v<T>) {
      race.Complete();
    } else {
      race.Complete(future.get());
    }
  });
  Timer timer = CurrentClock().StartTimer(limit, [race = std::move(race), what] {
    if (!race.completed()) race.CompleteError(TimeoutError(what + " timed out"));
  });
  // The frame owns the timer (cancelled whichever side wins) but not the
  // completer, so it cannot keep itself waiting.
  co_return co_await winner;
}

}  // namespace corvanta::async
