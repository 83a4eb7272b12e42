/*
 * Supplies the server's adjustable time and converts time points to and from ISO 8601 text. The
 * clock is the system time plus an atomic count of seconds, so readers and the calls that move it
 * need no lock. The parser walks the text once with a shared position that Digits and Expect
 * advance only on success, then checks the ranges and converts the result to UTC.
 */
#include "clock.h"

#include <cctype>
#include <cstdio>

namespace corvanta::devserver {

using std::chrono::seconds;

TimePoint Clock::Now() const {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::system_clock::now() + offset());
}

seconds Clock::offset() const { return seconds(offset_seconds_.load()); }

void Clock::SetOffset(seconds offset) { offset_seconds_.store(offset.count()); }

// One atomic addition, so advances made at the same time all count: two of 60 seconds move the
// clock by 120. SetOffset replaces the sum instead.
void Clock::Advance(seconds by) { offset_seconds_.fetch_add(by.count()); }

std::string FormatIso8601(TimePoint time) {
  // floor rounds towards the past, which keeps the time of day non-negative before 1970: one
  // second before the epoch becomes 1969-12-31T23:59:59Z, where truncation would leave -1 seconds
  // on 1970-01-01.
  const auto secs = std::chrono::floor<seconds>(time);
  const auto days = std::chrono::floor<std::chrono::days>(secs);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{secs - days};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return text;
}

namespace {

// Reads exactly `width` digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    // The cast is needed because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

// Leaves pos alone on a mismatch, so a caller can try another character at the same place or treat
// this one as optional.
bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<TimePoint> ParseIso8601(std::string_view text) {
  std::size_t pos = 0;
  const auto year = Digits(text, pos, 4);
  if (!year || !Expect(text, pos, '-')) return std::nullopt;
  const auto month = Digits(text, pos, 2);
  if (!month || !Expect(text, pos, '-')) return std::nullopt;
  const auto day = Digits(text, pos, 2);
  if (!day || !(Expect(text, pos, 'T') || Expect(text, pos, 't'))) return std::nullopt;
  const auto hour = Digits(text, pos, 2);
  if (!hour || !Expect(text, pos, ':')) return std::nullopt;
  const auto minute = Digits(text, pos, 2);
  if (!minute || !Expect(text, pos, ':')) return std::nullopt;
  const auto second = Digits(text, pos, 2);
  if (!second) return std::nullopt;
  std::chrono::microseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // Microseconds that the first digit is worth. ".25" gives 2 * 100000 + 5 * 10000 = 250000.
    // After six digits the scale is 0, so further digits are read but add nothing.
    long long scale = 100000;
    const std::size_t start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      fraction += std::chrono::microseconds((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  int offset_minutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto oh = Digits(text, pos, 2);
    if (!oh) return std::nullopt;
    // The result is ignored on purpose of syntax: "+02:00" and "+0200" both parse.
    Expect(text, pos, ':');
    const auto om = Digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const std::chrono::year_month_day ymd{std::chrono::year(*year),
                                        std::chrono::month(static_cast<unsigned>(*month)),
                                        std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses dates such as February 30. Second 60 is let through for leap seconds and rolls
  // over into the next minute in the sum below.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const auto local = std::chrono::sys_days(ymd) + std::chrono::hours(*hour) +
                     std::chrono::minutes(*minute) + seconds(*second) + fraction;
  // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 12:00 at +02:00
  // is 10:00 UTC.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      local - std::chrono::minutes(offset_minutes));
}

}  // namespace corvanta::devserver
