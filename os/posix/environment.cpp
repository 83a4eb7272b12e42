/*
 * Reads environment variables with getenv, telling an unset variable (nullopt) from an empty one.
 */
#include "corvanta/os/environment.h"

#include <cstdlib>

namespace corvanta::os {

std::optional<std::string> GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied because a later setenv or putenv may change getenv's storage.
  return std::string(value);
}

EnvironmentLookup ProcessEnvironment() { return GetEnvironment; }

}  // namespace corvanta::os
