/*
 * Turns JSON values into text for the log and formats its timestamps. Two recursive writers walk a
 * value and append to a caller's string: the one for the file is strict and throws on what JSON
 * cannot express, while the one for the console quotes nothing and spells out NaN and infinity.
 * Both use formatReal(), so finite reals look the same in file and console.
 */
#include "app/core/logging/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace corvanta {
namespace {

using Json = nlohmann::ordered_json;

std::string formatReal(double value) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument("a non-finite number has no JSON form");
  }
  // The shortest text of a double takes far fewer than 64 characters, so the conversion cannot run
  // out of room.
  char buffer[64];
  // Without a format argument to_chars gives the shortest round-trip text.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // Keeps a real recognisable as one: 3.0 comes out as "3" and becomes "3.0", while "2.5" and
  // "1e+300" stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void writeString(const std::string& s, std::string& out) {
  // The library's string escaping is exactly the log's: \" \\ \b \t \n \f \r,
  // other controls as lower-case \u00xx, everything else as itself. It
  // throws on text that is not UTF-8.
  out += Json(s).dump(-1, ' ', false, Json::error_handler_t::strict);
}

// An exception halfway leaves partial text in out; toCompactJson() passes its own local string, so
// callers never see it.
void write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        writeString(key, out);
        out += ':';
        write(member, out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      writeString(value.get_ref<const std::string&>(), out);
      break;
    // Kept away from dump(), which would print NaN and infinity as null instead of failing.
    case Json::value_t::number_float:
      out += formatReal(value.get<double>());
      break;
    case Json::value_t::binary:
      throw std::invalid_argument("binary data has no JSON form");
    case Json::value_t::discarded:
      throw std::invalid_argument("a discarded value has no JSON form");
    default:  // null, bool and integers print as they are
      out += value.dump();
      break;
  }
}

void writeConsole(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        // Keys and strings go out raw, so text that holds commas or braces cannot be told from the
        // structure; this form is for reading, not parsing.
        out += key;
        out += ": ";
        writeConsole(member, out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        writeConsole(element, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (std::isnan(d)) {
        out += "NaN";
      } else if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
      } else {
        out += formatReal(d);
      }
      break;
    }
    default:
      // Null, booleans, integers and binary values end here; unlike write(), this form refuses
      // none of them.
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      break;
  }
}

}  // namespace

std::string toCompactJson(const nlohmann::ordered_json& value) {
  std::string out;
  try {
    write(value, out);
  } catch (const nlohmann::json::exception& e) {
    // Turns the library's own error, such as the one for text that is not UTF-8, into the single
    // exception type that callers are promised.
    throw std::invalid_argument(e.what());
  }
  return out;
}

std::string toConsoleText(const nlohmann::ordered_json& value) {
  std::string out;
  writeConsole(value, out);
  return out;
}

std::string formatLogTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto seconds = micros / 1000000;
  auto fraction = micros % 1000000;
  // Division truncates towards zero, so -1 microsecond first gives 0 seconds and fraction -1. The
  // correction makes that -1 and 999999, printed as 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {  // times before 1970 round towards the past
    fraction += 1000000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                        utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                        utc.tm_sec, static_cast<int>(fraction / 1000));
  std::string text(buffer, static_cast<size_t>(n));
  // A fraction of 120385 has already printed .120 and now gains 385; 120000 leaves no remainder
  // and stays .120.
  if (fraction % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(fraction % 1000));
    text += buffer;
  }
  text += 'Z';
  return text;
}

}  // namespace corvanta
