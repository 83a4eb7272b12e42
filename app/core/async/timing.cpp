#include "app/core/async/timing.h"

namespace corvanta::async {

Future<void> delay(Duration d) {
  Completer<void> done;
  Timer timer = CurrentClock().StartTimer(d, [done] { done.Complete(); });
  co_await done.future();
}

}  // namespace corvanta::async
