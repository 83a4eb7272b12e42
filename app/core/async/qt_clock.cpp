/*
 * Reads the steady clock and backs each Timer with a heap QTimer that is deleted after it fires or
 * is cancelled.
 */
#include "app/core/async/qt_clock.h"

#include <QPointer>
#include <QTimer>

namespace corvanta::async {

TimePoint QtClock::Now() const { return std::chrono::steady_clock::now(); }

Timer QtClock::StartTimer(Duration after, std::function<void()> fire) {
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
    // Delete before calling out: the callback may destroy its own Timer.
    timer->deleteLater();
    fire();
  });
  timer->start(static_cast<int>(std::max<Duration::rep>(0, after.count())));
  // The guard turns null once the QTimer is deleted, so cancelling after it fired touches no freed
  // memory.
  QPointer<QTimer> guard(timer);
  return Timer([guard] {
    if (guard) {
      guard->stop();
      guard->deleteLater();
    }
  });
}

}  // namespace corvanta::async
