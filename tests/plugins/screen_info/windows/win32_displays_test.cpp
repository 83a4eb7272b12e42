#include "win32_displays.h"

#include <gtest/gtest.h>

namespace corvanta::plugins {
namespace {

// A 150 % primary monitor, a 100 % one to its right (shorter), a 200 % one
// to its left.
const std::vector<Win32Display> kDesk = {
    {nullptr, {0, 0, 3840, 2160}, {0, 0, 3840, 2100}, 1.5, true},
    {nullptr, {3840, 0, 5760, 1080}, {3840, 0, 5760, 1080}, 1.0, false},
    {nullptr, {-2560, 0, 0, 1440}, {-2560, 40, 0, 1440}, 2.0, false},
};

TEST(Win32DisplaysTest, PointsMapByTheirOwnMonitor) {
  struct Case {
    const char* name;
    POINT physical;
    ScreenPoint logical;
    size_t display;
  } cases[] = {
      {"primary origin", {0, 0}, {0, 0}, 0},
      {"primary", {1500, 900}, {1000, 600}, 0},
      {"right of it keeps its origin", {4840, 500}, {4840, 500}, 1},
      {"left shrinks towards its origin", {-1280, 720}, {-1920, 360}, 2},
      {"last pixel of the primary", {3839, 2159}, {2559.333333333333, 1439.333333333333}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenPoint logical = ToLogical(c.physical, kDesk);
    EXPECT_NEAR(logical.x, c.logical.x, 1e-9);
    EXPECT_NEAR(logical.y, c.logical.y, 1e-9);
    EXPECT_EQ(DisplayForPhysical(c.physical, kDesk), &kDesk[c.display]);
    EXPECT_EQ(DisplayForLogical(logical, kDesk), &kDesk[c.display]);
    POINT back = ToPhysical(logical, kDesk);
    EXPECT_EQ(back.x, c.physical.x);
    EXPECT_EQ(back.y, c.physical.y);
  }
}

TEST(Win32DisplaysTest, PointsOffEveryMonitorGoToTheNearest) {
  struct Case {
    const char* name;
    ScreenPoint logical;
    POINT physical;
  } cases[] = {
      // Between the primary's logical right edge (2560) and the right one's
      // (3840): nearer the primary.
      {"gap, nearer the primary", {3000, 100}, {4500, 150}},
      {"gap, nearer the right one", {3700, 100}, {3700, 100}},
      {"above the left one", {-2000, -50}, {-1440, -100}},
      {"below everything", {100, 5000}, {150, 7500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    POINT physical = ToPhysical(c.logical, kDesk);
    EXPECT_EQ(physical.x, c.physical.x);
    EXPECT_EQ(physical.y, c.physical.y);
  }
  // Off the desk to the left: the left monitor's scale.
  ScreenPoint off = ToLogical(POINT{-3000, 100}, kDesk);
  EXPECT_DOUBLE_EQ(off.x, -2560 - 440 / 2.0);
  EXPECT_DOUBLE_EQ(off.y, 50);
}

TEST(Win32DisplaysTest, RectanglesAndEmptyDesks) {
  ScreenRect work = ToLogical(kDesk[0].work, kDesk[0]);
  EXPECT_DOUBLE_EQ(work.width, 2560);
  EXPECT_DOUBLE_EQ(work.height, 1400);
  ScreenRect left = ToLogical(kDesk[2].work, kDesk[2]);
  EXPECT_DOUBLE_EQ(left.x, -2560);
  EXPECT_DOUBLE_EQ(left.y, 20);
  EXPECT_DOUBLE_EQ(left.width, 1280);
  EXPECT_DOUBLE_EQ(left.height, 700);
  // No monitors (a headless session): coordinates pass through unscaled.
  EXPECT_EQ(DisplayForLogical({1, 1}, {}), nullptr);
  POINT p = ToPhysical({10.4, 20.6}, {});
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 21);
  ScreenPoint q = ToLogical(POINT{7, 8}, {});
  EXPECT_DOUBLE_EQ(q.x, 7);
  // A monitor whose scale could not be read counts as 100 %.
  Win32Display unknown{nullptr, {0, 0, 800, 600}, {0, 0, 800, 600}, 0.0, true};
  EXPECT_DOUBLE_EQ(ToLogical(unknown.bounds, unknown).width, 800);
}

}  // namespace
}  // namespace corvanta::plugins
