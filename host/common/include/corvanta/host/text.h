#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::host {

// Removes space, tab, line feed and carriage return from both ends; every
// other byte (vertical tab and form feed included) stays.
std::string TrimAsciiWhitespace(std::string_view value);

// Each byte becomes the character of the same number (U+0000..U+00FF), so
// any byte string turns into valid UTF-8 text for a log line.
std::string Latin1ToUtf8(std::string_view bytes);

// The first line of a text as a wide-character line reader with a buffer of
// max_units + 1 UTF-16 units would read it: up to and including the first line
// feed, at most max_units units. A character outside the BMP counts two units
// and is never split; bytes that are not valid UTF-8 count one unit each.
std::string FirstLine(std::string_view utf8, size_t max_units);

// Lower-case hexadecimal, high nibble first.
std::string HexLower(const uint8_t* bytes, size_t size);

}  // namespace corvanta::host
