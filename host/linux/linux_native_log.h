#pragma once

#include <string>

#include "corvanta/host/native_log.h"

namespace corvanta::host {

// $XDG_STATE_HOME/Corvanta/logs/corvanta-native.log, folders made on the way;
// empty without a usable state folder.
std::string LinuxNativeLogPath();

// The native log on Linux: the same lines as on Windows, in plain UTF-8 with
// line feeds and no byte-order mark. Opened and closed for each line.
class LinuxNativeLog final : public NativeLog {
 public:
  void Write(std::string_view message) override;
};

}  // namespace corvanta::host
