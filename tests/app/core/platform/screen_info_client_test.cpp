/*
 * Feeds hand-built engine maps to the static display parser and checks the bounds, visible area
 * and scale factor that come out. The cases go from a full map, through one with only the required
 * members, to one lacking a member and a value that is not a map. The last two must throw
 * ArgumentError.
 */
#include "app/core/platform/screen_info_client.h"

#include <gtest/gtest.h>

#include "corvanta/engine/argument_reader.h"

namespace corvanta {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

TEST(ScreenInfoClientTest, ParsesDisplaysAndNamesAMissingMember) {
  DisplayInfo full = ScreenInfoClient::parseDisplay(EncodableMap{{"id", "HDMI-1"},
                                                                 {"x", 1920.0},
                                                                 {"y", int32_t{0}},
                                                                 {"width", 2560.0},
                                                                 {"height", 1440.0},
                                                                 {"visibleX", 1920.0},
                                                                 {"visibleY", 25.0},
                                                                 {"visibleWidth", 2560.0},
                                                                 {"visibleHeight", 1415.0},
                                                                 {"scaleFactor", 2.0}});
  EXPECT_EQ(full.id, "HDMI-1");
  // The plain members make up bounds and the visible ones a second Rect. The visible area starts
  // 25 lower and is 25 shorter (1440 - 25 = 1415), so mixing up the two sets of members fails
  // here.
  EXPECT_EQ(full.bounds, (Rect{1920, 0, 2560, 1440}));
  EXPECT_EQ(full.visible, (Rect{1920, 25, 2560, 1415}));
  EXPECT_EQ(full.scaleFactor, 2.0);

  // Only the bounds are required; integers are numbers too.
  DisplayInfo bare = ScreenInfoClient::parseDisplay(EncodableMap{
      {"x", int32_t{0}}, {"y", int32_t{0}}, {"width", int64_t{800}}, {"height", 600.0}});
  EXPECT_EQ(bare.bounds, (Rect{0, 0, 800, 600}));
  EXPECT_FALSE(bare.visible);
  EXPECT_EQ(bare.scaleFactor, 1.0);

  try {
    // Everything required but height is present, so the error's key can name nothing else.
    ScreenInfoClient::parseDisplay(EncodableMap{{"x", 0.0}, {"y", 0.0}, {"width", 1.0}});
    FAIL() << "no error";
  } catch (const engine::ArgumentError& e) {
    EXPECT_EQ(e.key(), "height");
  }
  EXPECT_THROW(ScreenInfoClient::parseDisplay(EncodableValue("not a display")),
               engine::ArgumentError);
}

}  // namespace
}  // namespace corvanta
