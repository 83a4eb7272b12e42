#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/core/async/future.h"

namespace corvanta::testing {

// The one QCoreApplication of a test binary, made on first use.
inline void ensureCoreApplication(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs the Qt loop until the future is done; the limit only stops a broken
// test from hanging, nothing waits on it.
template <typename T>
void waitFor(const async::Future<T>& f, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!f.ready() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Runs the Qt loop for a while.
inline void spinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace corvanta::testing
