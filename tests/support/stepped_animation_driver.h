#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <algorithm>

namespace corvanta::testing {

// Animation time that moves only when a test says so: install() it, then
// step(ms) advances every running animation in frames of `frame_ms`.
class SteppedAnimationDriver : public QAnimationDriver {
 public:
  struct Options {
    int frame_ms = 10;
    // Time starts again from 0 each time animations start after a pause.
    // Off for a driver installed again and again within one test, whose
    // animations must not see time go back.
    bool restart_at_start = true;
    // Runs what the last frame queued before each frame, as the event loop
    // would between real frames.
    bool events_between_frames = false;
  };

  SteppedAnimationDriver() : SteppedAnimationDriver(Options{}) {}
  explicit SteppedAnimationDriver(Options options) : options_(options) {}

  void start() override {
    if (options_.restart_at_start) now_ = 0;
    QAnimationDriver::start();
  }
  qint64 elapsed() const override { return now_; }
  void step(int ms) {
    for (int done = 0; done < ms; done += options_.frame_ms) {
      if (options_.events_between_frames) QCoreApplication::processEvents();
      now_ += std::min(options_.frame_ms, ms - done);
      advance();
    }
  }

 private:
  Options options_;
  qint64 now_ = 0;
};

}  // namespace corvanta::testing
