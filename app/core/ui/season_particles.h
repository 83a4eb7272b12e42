#pragma once

#include <cstdint>
#include <random>
#include <vector>

// The season particle field's model, Qt-free: the deterministic particle
// generator per mode and, per frame, the sprites each painter draws. The
// item that shows them (SeasonParticleField) only turns sprites into one
// batched draw.
namespace corvanta {

// Ordinal order matters only for the seeds.
enum class SeasonParticleMode {
  summer,      // petals
  summerDark,  // fireflies
  winter,      // snow
};

// Where a petal enters the screen.
enum class ParticleSourceEdge { top, left };

struct FireflyPoint {
  double x = 0;  // percent of the width, from the centre
  double y = 0;  // percent of the height, from the centre
};

// One particle; what a field means depends on the mode (see buildParticles).
struct SeasonParticle {
  ParticleSourceEdge edge = ParticleSourceEdge::top;
  int variant = 0;
  double phase = 0;
  double x = 0;
  double y = 0;
  double depth = 0;
  double size = 0;
  double speed = 0;
  double drift = 0;
  double swayRate = 0;
  double swayAmount = 0;
  double angle = 0;
  double spin = 0;
  double opacity = 0;
  double blinkPeriod = 0;
  double blinkOffset = 0;
  std::vector<FireflyPoint> path;
};

// The field's pseudo-random stream: the same seed gives the same stream on
// every compiler (no std distributions, whose output is unspecified).
class ParticleRandom {
 public:
  explicit ParticleRandom(std::uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1), 53 bits.
  double next() { return double(engine_() >> 11) * 0x1.0p-53; }
  // Uniform integer in 0..maxInclusive.
  int nextInt(int maxInclusive) { return int(next() * (maxInclusive + 1)); }
  bool nextBool() { return next() < 0.5; }

 private:
  std::mt19937_64 engine_;
};

int seasonParticleSeed(SeasonParticleMode mode);
// W and H are the rounded layout size.
int particleCountFor(int width, int height, SeasonParticleMode mode);
std::vector<SeasonParticle> buildParticles(SeasonParticleMode mode, int width, int height);

double easeInOut(double x);
double easeOut(double x);
// Floored modulo: the result lies in [0, m) for m > 0.
double floorMod(double a, double m);

struct SummerPetalPath {
  double dx = 0;
  double dy = 0;
  double rotationStart = 0;
  double rotationEnd = 0;
};
SummerPetalPath summerPetalPath(double width, double height, ParticleSourceEdge edge, int variant,
                                double drift);
FireflyPoint fireflyPosition(const SeasonParticle& firefly, double width, double height, double t);
// 1 right after the flash starts, 0 from 30 % of the blink period on.
double fireflyFlash(const SeasonParticle& firefly, double t);

// The picture cells a frame's sprites are cut from. Snow and petals use the
// whole sprite picture (cell 0); a firefly is four discs of the firefly atlas.
enum class SpriteCell : std::uint8_t {
  picture = 0,
  fireflyGlow = 0,
  fireflyBody,
  fireflyHeart,
  fireflyShade
};
inline constexpr int kFireflyCells = 4;
inline constexpr int kSpritesPerFirefly = 4;

// One sprite of a frame: its cell drawn into a box of 2 halfWidth x
// 2 halfHeight (negative halfWidth mirrors it) centred on (x, y), turned by
// rotation radians (clockwise on screen), at opacity. A sprite that must not
// be drawn has opacity 0 and an empty box.
struct ParticleSprite {
  float x = 0;
  float y = 0;
  float halfWidth = 0;
  float halfHeight = 0;
  float rotation = 0;
  float opacity = 0;
  SpriteCell cell = SpriteCell::picture;
};

// How many sprites a frame of these particles has: one per flake or petal,
// four per firefly. Fixed for a particle list, so buffers are sized once.
int spriteCountFor(SeasonParticleMode mode, std::size_t particles);

// The sprites of one frame at time t (seconds) for a W x H field, written
// into `out`, which must hold spriteCountFor(...) entries; nothing is
// allocated. pictureWidth/Height are the sprite picture's pixel size (unused
// for fireflies). With W or H <= 0 every sprite is left empty.
void frameSprites(SeasonParticleMode mode, const std::vector<SeasonParticle>& particles,
                  double width, double height, double t, double pictureWidth, double pictureHeight,
                  ParticleSprite* out);

// The firefly atlas's geometry: each disc is drawn into a square cell with
// this much of the cell's half-side as its radius; the rest is the
// anti-aliased edge, and for the glow its blur.
inline constexpr double kFireflyDiscOfCell = 0.9;
inline constexpr double kFireflyGlowOfCell = 0.25;
// Glow blur sigma as a fraction of the width (the glow's blur mask).
inline constexpr double kFireflyGlowSigmaOfWidth = 0.008;

}  // namespace corvanta
