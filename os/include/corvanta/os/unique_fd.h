#pragma once

#include <unistd.h>

#include "corvanta/os/unique_owner.h"

namespace corvanta::os {

// A POSIX file descriptor.
struct FdTraits {
  using Value = int;
  static Value Empty() { return -1; }
  static void Close(Value v) { ::close(v); }
};
using UniqueFd = UniqueOwner<FdTraits>;

}  // namespace corvanta::os
