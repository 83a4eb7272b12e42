#pragma once

#include <memory>

#include "app/core/device/device_metadata.h"

namespace corvanta {

// The facts as this machine and this build state them: the OS version and
// the locale from Qt, the host name from the system, the version text fixed
// at build time, random bytes from the OS's secure source.
std::shared_ptr<const DeviceFacts> systemDeviceFacts();

}  // namespace corvanta
