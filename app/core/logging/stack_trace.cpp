/*
 * Turns the calling thread's return addresses into numbered text lines through glibc's backtrace
 * calls, and gives an empty string on other C libraries.
 */
#include "app/core/logging/stack_trace.h"

#if defined(__GLIBC__)
#include <execinfo.h>

#include <cstdlib>
#endif

namespace corvanta {

std::string currentStackTrace() {
#if defined(__GLIBC__)
  void* frames[48];
  int n = ::backtrace(frames, 48);
  char** symbols = ::backtrace_symbols(frames, n);
  if (!symbols) return {};
  std::string text;
  // Frame 0 is this function, so symbols[1] is printed as #0 and at most 47 lines come out.
  for (int i = 1; i < n; ++i) {
    text += "#" + std::to_string(i - 1) + " " + symbols[i] + "\n";
  }
  // One free is enough: backtrace_symbols allocates the array and its strings as a single block.
  std::free(symbols);
  return text;
#else
  return {};
#endif
}

}  // namespace corvanta
