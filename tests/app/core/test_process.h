/*
 * Gives the current process id as an int, on Windows and elsewhere alike.
 */
#pragma once

#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace corvanta::testing {

inline int currentPid() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

}  // namespace corvanta::testing
