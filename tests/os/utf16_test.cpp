/*
 * Checks conversion between UTF-16 and UTF-8 in both directions, where malformed input gives
 * nullopt for the whole string instead of replacement characters.
 */
#include "corvanta/os/utf16.h"

#include <gtest/gtest.h>

namespace corvanta::os {
namespace {

TEST(Utf16ToUtf8, ConvertsValidTextAndRejectsBrokenSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"plain"), "plain");
  EXPECT_EQ(Utf16ToUtf8(u"\u041F\u0440\u0438"), "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), std::nullopt);     // lone high
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'\xDC00', u'a'}), std::nullopt);  // lone low
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'\xD800', u'a'}), std::nullopt);  // high + BMP
}

TEST(Utf8ToUtf16, RoundTripsAndRejectsMalformedBytes) {
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80 x"), std::u16string(u"\U0001F600 x"));
  // In order: overlong forms of two and three bytes, an encoded surrogate, a value above U+10FFFF,
  // a truncated sequence, a stray continuation byte and a byte UTF-8 never uses.
  for (std::string bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xE2\x82", "\x80", "\xFF"}) {
    EXPECT_EQ(Utf8ToUtf16(bad), std::nullopt) << testing::PrintToString(bad);
  }
}

}  // namespace
}  // namespace corvanta::os
