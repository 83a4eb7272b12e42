#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::devserver {

using TimePoint = std::chrono::system_clock::time_point;

// Wall-clock time plus an offset that tests move forward, so rate limits and
// access expiry can be crossed without waiting. Thread-safe.
class Clock {
 public:
  TimePoint Now() const;
  std::chrono::seconds offset() const;
  void SetOffset(std::chrono::seconds offset);
  void Advance(std::chrono::seconds by);

 private:
  std::atomic<std::int64_t> offset_seconds_{0};
};

// UTC with whole seconds: "2030-01-01T12:00:00Z".
std::string FormatIso8601(TimePoint time);

// A date and time with an explicit zone ("Z" or "+hh:mm"), optional fraction.
// A text without a zone is refused: the server has no local time to assume.
std::optional<TimePoint> ParseIso8601(std::string_view text);

}  // namespace corvanta::devserver
