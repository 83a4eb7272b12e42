#include "corvanta/engine/qt_task_runner.h"

namespace corvanta::engine {

QtTaskRunner::QtTaskRunner() : context_(new QObject()) {}

QtTaskRunner::~QtTaskRunner() { delete context_; }

void QtTaskRunner::PostTask(std::function<void()> task) {
  // Queued on the context: deleting the context discards what is still queued.
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace corvanta::engine
