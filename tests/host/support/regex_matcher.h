#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace corvanta::host::testing {

// ECMAScript regular expressions on every platform; GoogleTest's own regex
// on Windows lacks classes and counts.
MATCHER_P(FullyMatches, pattern, std::string("fully matches /") + pattern + "/") {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

}  // namespace corvanta::host::testing
