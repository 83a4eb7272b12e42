#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace corvanta {

// Extra fields of a log entry, in the caller's order. Null counts as empty.
using LogExtra = nlohmann::ordered_json;

// Compact JSON with the log's number rules: integers in plain decimal, reals
// in the shortest text that reads back to the same value (".0" added to whole
// numbers), strings escaped the standard way with lower-case \u00xx and every
// other character as itself. Throws std::invalid_argument for a value that has
// no JSON form (NaN, infinity, text that is not UTF-8).
std::string toCompactJson(const nlohmann::ordered_json& value);

// The console rendering of a value: {key: value, key: value} and [a, b] with
// nothing quoted.
std::string toConsoleText(const nlohmann::ordered_json& value);

// 2025-03-01T09:15:42.120Z, or ...42.120385Z when the microseconds are not
// zero. Always UTC.
std::string formatLogTimestamp(std::chrono::system_clock::time_point time);

}  // namespace corvanta
