/*
 * Checks which display centredPosition picks for a 390 by 844 window, and which area it centres
 * on.
 */
#include "app/core/platform/display_geometry.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(CentredPositionTest, CentresOnThePointersDisplay) {
  DisplayInfo primary{"1", {0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0};
  // Here x is 1920 + (2560 - 390) / 2 = 3005 and y is 25 + (1415 - 844) / 2 = 310.5, rounded to
  // 311; the scale of 2.0 does not enter.
  DisplayInfo second{"2", {1920, 0, 2560, 1440}, Rect{1920, 25, 2560, 1415}, 2.0};
  DisplayInfo left{"3", {-1280, 0, 1280, 1024}, std::nullopt, 1.0};
  std::vector<DisplayInfo> all{primary, second, left};
  struct Case {
    const char* name;
    std::optional<std::pair<double, double>> cursor;
    std::pair<double, double> expected;
  } cases[] = {
      {"pointer on the primary", {{100, 100}}, {765, 98}},
      {"pointer on the second, visible area used", {{2000, 300}}, {3005, 311}},
      {"pointer on a display without a visible area", {{-10, 500}}, {-835, 90}},
      {"pointer outside every display", {{9000, 9000}}, {765, 98}},
      {"no pointer", std::nullopt, {765, 98}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centredPosition(390, 844, c.cursor, all, primary), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvanta
