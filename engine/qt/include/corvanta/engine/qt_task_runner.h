#pragma once

#include <QObject>
#include <QPointer>

#include "corvanta/engine/task_runner.h"

namespace corvanta::engine {

// Posts tasks to the Qt event loop of the thread that created it. Tasks
// posted after the runner is destroyed are dropped.
class QtTaskRunner final : public TaskRunner {
 public:
  QtTaskRunner();
  ~QtTaskRunner() override;
  void PostTask(std::function<void()> task) override;

 private:
  QObject* context_;
};

}  // namespace corvanta::engine
