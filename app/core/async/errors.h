#pragma once

#include <stdexcept>
#include <string>

namespace corvanta::async {

// The awaited operation did not finish within its time limit.
class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whatever was to complete a future went away without completing it.
class BrokenPromiseError : public std::logic_error {
 public:
  BrokenPromiseError() : std::logic_error("the future's completer was destroyed unfinished") {}
};

}  // namespace corvanta::async
