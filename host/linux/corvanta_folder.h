#pragma once

#include <string>

#include "corvanta/os/user_folders.h"

namespace corvanta::host {

// <XDG base>/Corvanta[/sub], made on the way for the user alone; empty when
// the user has no home folder. A failure to create it is left to the
// caller's open, which then fails.
std::string CorvantaFolder(os::XdgBase base, const std::string& sub = {});

}  // namespace corvanta::host
