#pragma once

#include "app/core/async/clock.h"

namespace corvanta::async {

// Real time: the steady clock and Qt's precise single-shot timers on the
// thread's event loop.
class QtClock final : public Clock {
 public:
  TimePoint Now() const override;
  Timer StartTimer(Duration after, std::function<void()> fire) override;
};

}  // namespace corvanta::async
