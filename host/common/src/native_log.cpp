#include "corvanta/host/native_log.h"

#include <cstdio>

namespace corvanta::host {

std::string FormatNativeLogLine(const LocalTime& t, std::string_view message) {
  char stamp[64];
  int n = std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02u %02u:%02u:%02u] ", t.year, t.month,
                        t.day, t.hour, t.minute, t.second);
  std::string line(stamp, n > 0 ? static_cast<size_t>(n) : 0);
  line.append(message);
  line += '\n';
  return line;
}

}  // namespace corvanta::host
