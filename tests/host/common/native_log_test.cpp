/*
 * Checks the text FormatNativeLogLine builds from a time and a message: the year is padded to four
 * digits, the other fields to two, and the message's bytes pass through unchanged.
 */
#include "corvanta/host/native_log.h"

#include <gtest/gtest.h>

namespace corvanta::host {
namespace {

TEST(FormatNativeLogLine, ZeroPadsEveryFieldAndEndsWithALineFeed) {
  EXPECT_EQ(FormatNativeLogLine({2026, 12, 14, 9, 5, 3}, "ExitApplication requested"),
            "[2026-12-14 09:05:03] ExitApplication requested\n");
  EXPECT_EQ(FormatNativeLogLine({987, 1, 2, 0, 0, 0}, ""), "[0987-01-02 00:00:00] \n");
  EXPECT_EQ(FormatNativeLogLine({2030, 10, 31, 23, 59, 59}, "\xD0\x9F"),
            "[2030-10-31 23:59:59] \xD0\x9F\n");
}

}  // namespace
}  // namespace corvanta::host
