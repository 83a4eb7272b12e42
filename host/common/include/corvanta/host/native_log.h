#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::host {

// A calendar time as the local clock shows it.
struct LocalTime {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

// One native log line in UTF-8, ending with a line feed (a text-mode file
// turns it into CR LF on Windows): "[2026-12-14 09:05:03] message\n".
std::string FormatNativeLogLine(const LocalTime& time, std::string_view message);

// The host's own append-only log. Writing never fails towards the caller: a
// line that cannot be written is dropped.
class NativeLog {
 public:
  virtual ~NativeLog() = default;
  // message is UTF-8.
  virtual void Write(std::string_view message) = 0;
};

}  // namespace corvanta::host
