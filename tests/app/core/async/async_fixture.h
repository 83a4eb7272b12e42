#pragma once

#include <gtest/gtest.h>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "corvanta/engine/task_runner.h"

namespace corvanta::async {

// A manual event loop and a fake clock installed as the ambient runtime.
class AsyncTest : public testing::Test {
 protected:
  void Drain() { loop_.RunUntilIdle(); }
  void Advance(Duration d) {
    clock_.Advance(d);
    Drain();
  }

  engine::ManualTaskRunner loop_;
  FakeClock clock_;
  ScopedRuntime runtime_{&loop_, &clock_};
};

}  // namespace corvanta::async
