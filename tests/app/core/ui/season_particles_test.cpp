/*
 * Checks the particle arithmetic without any window: how many particles a size gets, how they are
 * generated, and how frameSprites turns them into sprites at a given time. Generated lists are
 * compared with recorded values and ranges, which works because equal mode and size give equal
 * lists. The drawing tests instead fill in single particles by hand, so that one factor, such as
 * depth or phase, decides the expected number. Lengths are in pixels of the given box, apart from
 * values such as petal positions that are fractions of it.
 */
#include "app/core/ui/season_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace corvanta {
namespace {

using Mode = SeasonParticleMode;

// Winter stays within 460 to 1050 and summer within 78 to 136, while summerDark is 24 for each
// size here. The built list must have exactly the length that particleCountFor announces, as
// callers size buffers from it.
TEST(SeasonParticlesTest, CountsPerSize) {
  const struct {
    int w, h;
    int winter, summer, summerDark;
  } cases[] = {
      {1280, 800, 1050, 136, 24},  // both clamped at the top
      {800, 600, 1050, 100, 24},  {400, 1000, 843, 92, 24}, {390, 844, 974, 83, 24},  // the window
      {100, 1000, 460, 78, 24},  // both clamped at the bottom
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(particleCountFor(c.w, c.h, Mode::winter), c.winter);
    EXPECT_EQ(particleCountFor(c.w, c.h, Mode::summer), c.summer);
    EXPECT_EQ(particleCountFor(c.w, c.h, Mode::summerDark), c.summerDark);
    for (const Mode mode : {Mode::winter, Mode::summer, Mode::summerDark}) {
      EXPECT_EQ(int(buildParticles(mode, c.w, c.h).size()), particleCountFor(c.w, c.h, mode));
    }
  }
  // Zero width gives an empty list, not the lower clamp of 460.
  EXPECT_TRUE(buildParticles(Mode::winter, 0, 844).empty());
}

// The first particles of each mode at the window's size: a change of the
// generator, of the order of the draws or of a formula shows here. For a
// firefly, x and y are its path's start point.
TEST(SeasonParticlesTest, GoldenFirstParticles) {
  const struct {
    Mode mode;
    int index;
    double x, y, size, speed, spin;
  } cases[] = {
      {Mode::winter, 0, 1.662977238763, -41.816829874634, 3.797841828482, 1.804779703039,
       14.028573720670},
      {Mode::winter, 1, 18.238990025578, 102.092143779296, 0.028004206678, 1.948339325536,
       19.058992033643},
      {Mode::winter, 2, -1.998633549892, 74.077959741581, 18.815193058896, 1.088642788245,
       12.503010768765},
      {Mode::summer, 0, 0.902983450075, 0.572920832587, 17.509648529415, 0.660468715514,
       -0.322032157491},
      {Mode::summer, 1, 0.944228923193, 0.638766480944, 14.480211119494, 0.778833867929,
       0.463267772650},
      {Mode::summer, 2, 0.879320009190, 0.316535715983, 9.539937063453, 0.619414626159,
       0.960357144489},
      {Mode::summerDark, 0, -9.475861454671, 22.209069112842, 1.264399379189, 0.436230452099,
       -0.349065850399},
      {Mode::summerDark, 1, -39.888107738150, 17.385907189421, 1.293853357968, 0.083816929680,
       -0.184799567858},
      {Mode::summerDark, 2, 13.583224269550, -16.594360300564, 0.699984292253, 0.138477987437,
       -0.251327412287},
  };
  for (const auto& c : cases) {
    const auto particles = buildParticles(c.mode, 390, 844);
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " #" << c.index);
    const SeasonParticle& p = particles.at(std::size_t(c.index));
    // Fireflies carry their position in path and the other modes in x and y, so an empty path
    // tells which pair to compare.
    const FireflyPoint at = p.path.empty() ? FireflyPoint{p.x, p.y} : p.path.front();
    EXPECT_NEAR(at.x, c.x, 1e-9);
    EXPECT_NEAR(at.y, c.y, 1e-9);
    EXPECT_NEAR(p.size, c.size, 1e-9);
    EXPECT_NEAR(p.speed, c.speed, 1e-9);
    EXPECT_NEAR(p.spin, c.spin, 1e-9);
  }
}

// Every particle within the ranges its mode promises, and the same field for
// the same size every time.
TEST(SeasonParticlesTest, RangesAndDeterminism) {
  // Half the horizontal spread scales with the aspect ratio: 110 * 390 / 844 is about 50.8, so
  // flakes start between -50.8 and 50.8.
  const double e = 110.0 * 390 / 844;
  for (const auto& p : buildParticles(Mode::winter, 390, 844)) {
    EXPECT_GE(p.x, -e);
    EXPECT_LT(p.x, e);
    EXPECT_GE(p.depth, 0);
    EXPECT_LT(p.depth, 160);
    EXPECT_GE(p.opacity, 0.1);
    EXPECT_LT(p.opacity, 0.3);
    // The size limit scales with height: 25 * 844 / 1000 = 21.1.
    EXPECT_LT(p.size, 25 * 844 / 1000.0);
  }
  const auto petals = buildParticles(Mode::summer, 390, 844);
  for (std::size_t i = 0; i < petals.size(); ++i) {
    // Variants cycle 0, 1, 2 by index and are not drawn at random.
    EXPECT_EQ(petals[i].variant, int(i % 3));
    EXPECT_GE(petals[i].opacity, 0.86);
    EXPECT_GE(petals[i].drift, -1);
    EXPECT_LT(petals[i].drift, 1);
  }
  // Sums the variants of the 24 fireflies. A total strictly between 0 and 24 rules out a field
  // that is all variant 0 or all variant 1.
  int small = 0;
  for (const auto& p : buildParticles(Mode::summerDark, 390, 844)) {
    EXPECT_GE(p.path.size(), 17u);
    EXPECT_LE(p.path.size(), 29u);
    for (const auto& point : p.path) {
      EXPECT_LE(std::abs(point.x), 42);
      EXPECT_GE(point.y, -38);
      EXPECT_LE(point.y, 45);
    }
    EXPECT_GE(p.blinkPeriod, 5);
    EXPECT_LE(p.blinkPeriod, 11);
    small += p.variant;
  }
  EXPECT_GT(small, 0);
  EXPECT_LT(small, 24);
  const auto again = buildParticles(Mode::summerDark, 390, 844);
  const auto first = buildParticles(Mode::summerDark, 390, 844);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].path.size(), first[i].path.size());
    EXPECT_EQ(again[i].blinkOffset, first[i].blinkOffset);
  }
}

// At 0.25, easeInOut gives 4 * 0.25^3 = 0.0625 and easeOut gives 1 - 0.75^3 = 0.578125. Past 1
// they differ: easeOut holds at 1, while easeInOut runs on, so 1.5 gives 1.5.
TEST(SeasonParticlesTest, EasingAndModulo) {
  const struct {
    double x, inOut, out;
  } cases[] = {
      {0, 0, 0}, {0.25, 0.0625, 0.578125}, {0.5, 0.5, 0.875}, {1, 1, 1}, {1.5, 1.5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(easeInOut(c.x), c.inOut) << c.x;
    EXPECT_DOUBLE_EQ(easeOut(c.x), c.out) << c.x;
  }
  EXPECT_DOUBLE_EQ(floorMod(-1, 220), 219);
  EXPECT_DOUBLE_EQ(floorMod(440, 220), 0);
  // Adding 1 to -1e-18 rounds to exactly 1 in a double, yet the result has to stay below the
  // divisor.
  EXPECT_GE(floorMod(-1e-18, 1), 0);
  EXPECT_LT(floorMod(-1e-18, 1), 1);
}

// With a period of 10 the flash rises until 0.5, falls until 3 and stays dark for the rest. At
// 0.25 it is halfway up, easeOut(0.5) = 0.875; at 1.75 it is halfway down, 0.5. Time 10.5 wraps
// round to 0.5 and is at full strength again.
TEST(SeasonParticlesTest, FireflyFlashOverItsPeriod) {
  SeasonParticle fly;
  fly.blinkPeriod = 10;
  fly.blinkOffset = 0;
  const struct {
    double t, flash;
  } cases[] = {
      {0, 0}, {0.25, 0.875}, {0.5, 1}, {1.75, 0.5}, {3, 0}, {9.99, 0}, {10.5, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(fireflyFlash(fly, c.t), c.flash, 1e-9) << c.t;
}

// frameSprites writes through a bare pointer, so the buffer must first be sized with
// spriteCountFor for the same mode and particle count. The two 64s are the picture's width and
// height.
std::vector<ParticleSprite> spritesAt(Mode mode, const std::vector<SeasonParticle>& particles,
                                      double w, double h, double t) {
  std::vector<ParticleSprite> out(std::size_t(spriteCountFor(mode, particles.size())));
  frameSprites(mode, particles, w, h, t, 64, 64, out.data());
  return out;
}

// A flake is never narrower than a pixel; alpha fades with depth.
TEST(SeasonParticlesTest, SnowSpriteSizeAndAlpha) {
  SeasonParticle flake;
  flake.size = 0.01;
  flake.depth = 160;
  flake.opacity = 0.3;
  SeasonParticle near = flake;
  near.size = 20;
  near.depth = 0;
  const auto sprites = spritesAt(Mode::winter, {flake, near}, 390, 844, 3);
  // A half width of 0.5 is one whole pixel, the floor for a flake of size 0.01.
  EXPECT_FLOAT_EQ(sprites[0].halfWidth, 0.5f);
  // Opacity is rounded to a step of 1/255. At depth 160 the factor is 0.46, so 0.3 * 255 * 0.46 =
  // 35.19 becomes 35/255; at depth 0 the factor is 1.
  EXPECT_FLOAT_EQ(sprites[0].opacity, std::lround(0.3 * 255 * 0.46) / 255.0f);
  EXPECT_FLOAT_EQ(sprites[1].halfWidth, 12.8f);
  EXPECT_FLOAT_EQ(sprites[1].opacity, std::lround(0.3 * 255) / 255.0f);
}

// Invisible at the start of its cycle, full fade after a fifth of it, and
// skipped once it is far off screen.
TEST(SeasonParticlesTest, PetalFadeAndSkip) {
  SeasonParticle petal;
  petal.edge = ParticleSourceEdge::top;
  petal.x = 0.5;
  petal.size = 20;
  petal.swayAmount = 1;
  petal.speed = 0;  // stays at its phase
  petal.opacity = 1;
  // A skipped petal is recognised by a zero half height. Opacity alone can't show it, since at
  // phase 0 the petal is laid out but still fully transparent.
  const struct {
    double phase;
    bool drawn;
    double opacity;
  } cases[] = {
      {0, true, 0},
      {0.2, true, 1},  // capped at 1 by the 1.6 boost
      {0.999, false, 0},
  };
  for (const auto& c : cases) {
    petal.phase = c.phase;
    // Copied by value, because the vector that holds the sprite is gone at the end of this
    // statement.
    const auto s = spritesAt(Mode::summer, {petal}, 390, 844, 0)[0];
    EXPECT_NEAR(s.opacity, c.opacity, 1e-6) << c.phase;
    EXPECT_EQ(s.halfHeight != 0, c.drawn) << c.phase;
  }
}

TEST(SeasonParticlesTest, NothingDrawnWithoutAreaOrPicture) {
  const auto flakes = buildParticles(Mode::winter, 390, 844);
  std::vector<ParticleSprite> out(flakes.size());
  // The first entry names the tuple type that the braced ones after it take on. The cases are zero
  // width, negative height and a picture without size.
  for (const auto& [w, h, pw] :
       {std::tuple{0.0, 844.0, 64.0}, {390.0, -1.0, 64.0}, {390.0, 844.0, 0.0}}) {
    // Refilled before each call, so zeros left by the previous case can't pass for a result of
    // this one.
    out.assign(flakes.size(), ParticleSprite{1, 1, 1, 1, 0, 1});
    frameSprites(Mode::winter, flakes, w, h, 1, pw, pw, out.data());
    for (const auto& s : out) ASSERT_EQ(s.opacity, 0);
  }
}

}  // namespace
}  // namespace corvanta
