/*
 * Pins the exact bytes that four string helpers return, by comparing literal inputs with literal
 * outputs. The tests share no state, so they can run in any order.
 */
#include "corvanta/host/text.h"

#include <gtest/gtest.h>

#include <array>

namespace corvanta::host {
namespace {

TEST(TrimAsciiWhitespace, RemovesOnlyTheFourBytesFromBothEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  id  ", "id"},
      {"\tid\r\n", "id"},
      {"a b", "a b"},
      {"\vid\f", "\vid\f"},  // vertical tab and form feed stay
      {"\xC2\xA0id", "\xC2\xA0id"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimAsciiWhitespace(c.in), c.out) << c.in;
}

TEST(Latin1ToUtf8, TurnsEveryByteIntoOneCharacter) {
  EXPECT_EQ(Latin1ToUtf8("isVpnActive"), "isVpnActive");
  // Each byte becomes its own character even when the pair is valid UTF-8: D0 turns into C3 90 and
  // 9F into C2 9F.
  EXPECT_EQ(Latin1ToUtf8("\xD0\x9F"), "\xC3\x90\xC2\x9F");
  // The explicit length keeps the zero byte and the "b" after it in both strings.
  EXPECT_EQ(Latin1ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(FirstLine, StopsAfterTheLineFeedOrTheUnitLimit) {
  struct Case {
    std::string in;
    // Counted in UTF-16 units: the emoji's four bytes count as two, so it fits after "ab" with 4
    // but not with 3.
    size_t max;
    std::string out;
  } cases[] = {
      {"abc", 127, "abc"},
      {"abc\r\ndef", 127, "abc\r\n"},
      {"\nabc", 127, "\n"},
      {std::string(200, 'x'), 127, std::string(127, 'x')},
      {std::string(126, 'x') + "\n", 127, std::string(126, 'x') + "\n"},
      {std::string(127, 'x') + "\n", 127, std::string(127, 'x')},
      {"ab\xF0\x9F\x98\x80", 3, "ab"},  // a surrogate pair is never split
      {"ab\xF0\x9F\x98\x80", 4, "ab\xF0\x9F\x98\x80"},
      {"a\xFF\xFE"
       "b",
       3, "a\xFF\xFE"},  // invalid bytes count one each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstLine(c.in, c.max), c.out) << testing::PrintToString(c.in);
  }
}

TEST(HexLower, WritesTheHighNibbleFirst) {
  std::array<uint8_t, 4> bytes{0x01, 0xAB, 0xF0, 0x0F};
  EXPECT_EQ(HexLower(bytes.data(), bytes.size()), "01abf00f");
}

}  // namespace
}  // namespace corvanta::host
