#pragma once

#include <string>

#include "corvanta/host/native_log.h"

namespace corvanta::host {

// base\Corvanta\logs\corvanta-native.log, creating both folders on the way
// (an existing folder or a failure is ignored); empty without a base folder.
std::wstring NativeLogPath();

// Appends one time-stamped line; the file is opened and closed for each line
// so it is on disk when the call returns. Failures drop the line.
void WriteNativeLog(const std::wstring& message);

class Win32NativeLog final : public NativeLog {
 public:
  void Write(std::string_view message) override;
};

}  // namespace corvanta::host
