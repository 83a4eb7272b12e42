/*
 * Pins the exact text of compact JSON, of the looser console form and of log timestamps. The
 * functions are called directly on values in memory and compared character by character, with no
 * state shared between tests. Compact JSON is strict and throws for a value it cannot represent.
 */
#include "app/core/logging/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvanta {
namespace {

using Json = nlohmann::ordered_json;

struct JsonCase {
  const char* name;
  Json value;
  std::string expected;
};

TEST(JsonTextTest, WritesTheLogFormat) {
  // Whole reals keep ".0", so 3.0 stays distinct from the integer 3, and exponents carry a sign
  // and at least two digits, as in 1e-07. No spaces are written between tokens.
  const std::vector<JsonCase> cases = {
      {"member order is the caller's", Json{{"z", 1}, {"a", 2}, {"m", 3}},
       R"({"z":1,"a":2,"m":3})"},
      {"controls", Json("\b\t\n\f\r\x01\x1f"), R"("\b\t\n\f\r\u0001\u001f")"},
      {"quote, backslash, slash", Json("\"\\/"), R"("\"\\/")"},
      {"delete and Cyrillic as themselves", Json("\x7fПривет, ёж"), "\"\x7fПривет, ёж\""},
      {"whole real", Json(3.0), "3.0"},
      {"negative zero", Json(-0.0), "-0.0"},
      {"shortest real", Json(0.1), "0.1"},
      // The library's own writer gives 4.1752050594835004e+78 here.
      {"shortest where Grisu is not", Json(4.1752050594835e+78), "4.1752050594835e+78"},
      {"large whole real", Json(123456789012345.0), "123456789012345.0"},
      {"exponent form", Json(1e21), "1e+21"},
      {"small real", Json(1e-7), "1e-07"},
      {"integers", Json{{"i", -42}, {"u", 18446744073709551615ull}},
       R"({"i":-42,"u":18446744073709551615})"},
      {"literals", Json{{"t", true}, {"f", false}, {"n", nullptr}},
       R"({"t":true,"f":false,"n":null})"},
      {"nesting", Json{{"l", Json::array({1, "a", Json::object()})}, {"o", Json{{"k", 0.5}}}},
       R"({"l":[1,"a",{}],"o":{"k":0.5}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toCompactJson(c.value), c.expected) << c.name;
  }
}

TEST(JsonTextTest, ValuesWithoutJsonFormThrow) {
  // JSON has no number for NaN or infinity, so these throw instead of turning into null.
  EXPECT_THROW(toCompactJson(Json{{"x", std::nan("")}}), std::invalid_argument);
  EXPECT_THROW(toCompactJson(Json{{"x", std::numeric_limits<double>::infinity()}}),
               std::invalid_argument);
  // The bytes ff and fe cannot occur in UTF-8, and c3 opens a two-byte sequence that is never
  // finished. The second check uses it as a member name, since names must be valid as well as
  // values.
  EXPECT_THROW(toCompactJson(Json{{"x", std::string("\xff\xfe")}}), std::invalid_argument);
  EXPECT_THROW(toCompactJson(Json{{std::string("\xc3"), 1}}), std::invalid_argument);
}

TEST(JsonTextTest, ConsoleTextIsUnquoted) {
  // Strings lose their quotes at every depth, so this form is for reading and cannot be parsed
  // back.
  Json extra{{"path", "/api/me"},          {"hasAuth", true},      {"n", nullptr}, {"r", 2.0},
             {"l", Json::array({1, "x"})}, {"o", Json{{"k", "v"}}}};
  EXPECT_EQ(toConsoleText(extra),
            "{path: /api/me, hasAuth: true, n: null, r: 2.0, l: [1, x], o: {k: v}}");
}

TEST(JsonTextTest, TimestampCarriesMicrosecondsOnlyWhenNotZero) {
  using namespace std::chrono;
  // 2025-03-01T09:15:42Z
  const sys_seconds base{seconds{1740820542}};
  // The fraction has three digits when the time is a whole number of milliseconds, zero included,
  // and six otherwise: 120385 microseconds give .120385 and 1 gives .000001.
  struct Case {
    system_clock::time_point t;
    const char* expected;
  } cases[] = {
      {base + milliseconds(120), "2025-03-01T09:15:42.120Z"},
      {base + microseconds(120385), "2025-03-01T09:15:42.120385Z"},
      {base, "2025-03-01T09:15:42.000Z"},
      {base + microseconds(1), "2025-03-01T09:15:42.000001Z"},
      {sys_days{year{1999} / 12 / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(999),
       "1999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLogTimestamp(c.t), c.expected);
}

}  // namespace
}  // namespace corvanta
