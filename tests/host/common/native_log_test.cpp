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

TEST(ChooseBaseFolder, TakesTheFirstCandidateOfOneTo259Characters) {
  using S = std::optional<std::string>;
  const std::string longest(259, 'a'), too_long(260, 'a');
  struct Case {
    S appdata, local, expected;
  } cases[] = {
      {"C:\\A", "C:\\L", "C:\\A"},
      {std::nullopt, "C:\\L", "C:\\L"},
      {"", "C:\\L", "C:\\L"},
      {longest, "C:\\L", longest},
      {too_long, "C:\\L", "C:\\L"},
      {too_long, too_long, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseBaseFolder(c.appdata, c.local), c.expected)
        << (c.appdata ? c.appdata->size() : 0) << " / " << (c.local ? c.local->size() : 0);
  }
}

}  // namespace
}  // namespace corvanta::host
