/*
 * Builds each mode's particle list from a fixed seed and turns such a list plus a time into one
 * frame's sprites. buildParticles draws the particles' random constants from a single stream;
 * frameSprites picks the mode's painter, which works out position, size and opacity from those
 * constants, the field size and t. No state passes from frame to frame, so frames can be computed
 * in any order. The sequence of random draws is part of the result: adding, removing or moving one
 * next() call gives different particles from there on.
 */
#include "app/core/ui/season_particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvanta {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Halves away from zero, like the layout's rounding.
long roundHalfAway(double x) { return std::lround(x); }

// Works in a space 220 units high, from -110 to 110 with y upwards, and as wide as the aspect
// ratio asks: 1600 x 800 gives e = 220, so x runs from -220 to 220.
SeasonParticle snowParticle(ParticleRandom& random, double width, double height) {
  const double e = 110 * width / height;
  SeasonParticle p;
  const double r1 = random.next();
  p.phase = random.next();
  p.x = -e + 2 * e * random.next();
  p.y = 220 * random.next() - 110;
  p.depth = 160 * random.next();
  p.speed = 1 + random.next();
  p.drift = 1 + random.next();
  p.swayRate = 10 * random.next();
  p.swayAmount = 10 * random.next();
  p.angle = kTwoPi * random.next();
  p.spin = 20 * random.next();
  p.opacity = 0.1 + 0.2 * random.next();
  // Squaring r1 makes small flakes the common case: at height 800 the largest are just under 20
  // pixels, but about half stay below 5.
  p.size = 25 * r1 * r1 * height / 1000;
  return p;
}

SeasonParticle petalParticle(ParticleRandom& random, int index) {
  static constexpr double kBase[] = {21, 19, 11};
  static constexpr double kSpeedFrom[] = {0.56, 0.64, 0.48};
  static constexpr double kSpeedSpan[] = {0.22, 0.24, 0.22};
  SeasonParticle p;
  p.variant = index % 3;
  p.edge = random.next() > 0.62 ? ParticleSourceEdge::left : ParticleSourceEdge::top;
  p.size = (0.76 + 0.32 * random.next()) * kBase[p.variant];
  p.phase = random.next();
  p.x = random.next();
  p.y = random.next();
  p.depth = random.next();
  p.speed = kSpeedFrom[p.variant] + kSpeedSpan[p.variant] * random.next();
  p.drift = 2 * random.next() - 1;
  p.swayRate = 0.2 + 0.8 * random.next();
  p.swayAmount = 0.78 + 0.52 * random.next();
  p.angle = kTwoPi * random.next();
  // petalSprites reads only the sign, to mirror about half of the petals.
  p.spin = 3.4 * random.next() - 1.7;
  p.opacity = 0.86 + 0.14 * random.next();
  return p;
}

// All three numbers are drawn whichever branch is taken, so each point uses up the same share of
// the stream. In 86 % of cases y lies between -4 and 44, mostly below the centre.
FireflyPoint randomFireflyPathPoint(ParticleRandom& random) {
  const double a = random.next();
  const double b = random.next();
  const double c = random.next();
  return {82 * b - 41, a < 0.86 ? 48 * c - 4 : 74 * c - 37};
}

// A random walk in percent of the field, clamped at each step. A step that ends at y = -30 is,
// with a chance of 78 %, pulled 45 % of the way towards -10, to -21.
std::vector<FireflyPoint> buildFireflyPath(ParticleRandom& random, FireflyPoint start, int points,
                                           bool small) {
  const double sx = small ? 4 : 11;
  const double sy = small ? 3.5 : 9;
  std::vector<FireflyPoint> path;
  path.reserve(std::size_t(points));
  path.push_back(start);
  for (int k = 1; k < points; ++k) {
    FireflyPoint p = path.back();
    p.x = std::clamp(p.x + (2 * random.next() - 1) * sx, -42.0, 42.0);
    p.y = std::clamp(p.y + (2 * random.next() - 1) * sy, -38.0, 45.0);
    // Most paths sink back from the top of the screen.
    if (random.next() < 0.78 && p.y < -10) p.y += (-10 - p.y) * 0.45;
    path.push_back(p);
  }
  return path;
}

SeasonParticle fireflyParticle(ParticleRandom& random) {
  const int points = 17 + random.nextInt(12);
  const FireflyPoint start = randomFireflyPathPoint(random);
  const bool small = random.next() < 0.32;
  SeasonParticle p;
  p.phase = random.next();
  p.speed = small ? 0.08 + 0.07 * random.next() : 0.38 + 0.18 * random.next();
  p.size = 0.55 + 1.23 * random.next();
  p.angle = kTwoPi * random.next();
  const double direction = random.nextBool() ? 1 : -1;
  // Seconds per orbit: 24 to 40 for the small kind, 14 to 26 otherwise, as nextInt includes its
  // maximum.
  const int period = small ? 24 + random.nextInt(16) : 14 + random.nextInt(12);
  p.spin = direction * kTwoPi / period;
  p.swayAmount = small ? 0.006 + 0.01 * random.next() : 0.018 + 0.024 * random.next();
  p.blinkPeriod = (5000 + random.nextInt(6000)) / 1000.0;
  p.blinkOffset = (500 + random.nextInt(8000)) / 1000.0;
  p.path = buildFireflyPath(random, start, points, small);
  p.variant = small ? 1 : 0;
  p.opacity = 1;
  return p;
}

void hide(ParticleSprite& sprite) { sprite = ParticleSprite{}; }

void snowSprites(const std::vector<SeasonParticle>& flakes, double w, double h, double t, double iw,
                 double ih, ParticleSprite* out) {
  const double e = 110 * w / h;
  const double g = 2 * e;
  const double tau = 0.18 * t;
  const double wind = 0.14 + 0.07 * std::sin(0.11 * t) + 0.04 * std::sin(0.027 * t + 1.6);
  for (const SeasonParticle& p : flakes) {
    ParticleSprite& s = *out++;
    // Adding e shifts x to 0..g before wrapping, so a flake blown out on the right comes back on
    // the left.
    const double xw = floorMod(p.x + tau + p.drift * wind + e, g);
    const double theta = p.swayRate * tau;
    const double xs = xw - e + std::sin(theta) * p.swayAmount;
    const double depthSpeed = 1.34 - 1.18 * std::clamp(p.depth / 160, 0.0, 1.0);
    // A flake of speed 1 at depth 0 sinks 0.18 * 100 * 1.34, about 24 units a second, and crosses
    // the 220 units in some 9 seconds; at depth 160 the factor is just 0.16.
    const double yw = floorMod(p.y - p.speed * tau * 100 * depthSpeed + 110, 220);
    // The cosine pairs with the sine in xs, so the flake circles in x and depth instead of
    // swinging in a line.
    const double z = std::clamp(p.depth + std::cos(theta) * p.swayAmount, 0.0, 160.0);
    // Never narrower than a pixel, however small or deep.
    const double px = std::max(p.size * (1.28 - 0.74 * z / 160), 1.0);
    s.x = float((xs + e) / g * w);
    s.y = float((220 - yw) / 220 * h);
    s.halfWidth = float(px / 2);
    s.halfHeight = float(px / iw * ih / 2);
    s.rotation = float(p.angle + p.spin * tau);
    s.opacity = float(
        double(roundHalfAway(std::clamp(p.opacity * 255 * (1 - 0.54 * z / 160), 0.0, 255.0))) /
        255);
    s.cell = SpriteCell::picture;
  }
}

void petalSprites(const std::vector<SeasonParticle>& petals, double w, double h, double t,
                  ParticleSprite* out) {
  static constexpr double kCycle[] = {20, 16, 24};
  static constexpr double kHeightFactor[] = {0.96, 0.88, 1.28};
  for (const SeasonParticle& p : petals) {
    ParticleSprite& s = *out++;
    const int v = std::clamp(p.variant, 0, 2);
    const double dn = std::clamp(p.depth, 0.0, 1.0);
    // Progress of one pass, 0 to 1: speed 0.6 at depth 0 in variant 0 gives 0.6 * 1.24 / 20 =
    // 0.0372 a second, a pass of about 27 seconds. The jump back to the start is unseen because
    // fade is 0 at both ends.
    const double m = floorMod(p.phase + p.speed * t * (1.24 - dn) / kCycle[v], 1);
    const double eased = easeInOut(m);
    const double turn = kTwoPi * m;
    const bool left = p.edge == ParticleSourceEdge::left;
    const double startX = left ? -54 - 70 * p.x : p.x * w;
    const double startY = left ? p.y * h : -96 - 0.26 * p.y * h;
    const SummerPetalPath path = summerPetalPath(w, h, p.edge, v, p.drift);
    const double px =
        startX + path.dx * eased + std::sin(8 * p.swayRate + turn) * (30 * p.swayRate + 14);
    const double py = startY + path.dy * eased;
    // Off screen beyond the margins: skipped before any drawing.
    if (px < -110 || px > w + 110 || py < -140 || py > h + 110) {
      // The buffer is reused, so skipping without this would leave the last frame's petal in
      // place.
      hide(s);
      continue;
    }
    const double k = 1.12 - 0.4 * dn;
    const double bw = p.swayAmount * p.size * k;
    const double bh = p.size * kHeightFactor[v] * k;
    // Swings between 0 and 1 and narrows the width down to 48 %, which looks like a petal turning
    // over.
    const double flip = std::abs(std::cos((0.38 * p.swayRate + 0.46) * t + p.angle));
    const double mirror = p.spin >= 0 ? 1 : -1;
    // Rises over the first fifth of the pass, then falls evenly: m = 0.6 gives 0.5.
    const double fade = m <= 0.2 ? m / 0.2 : std::clamp(1 - (m - 0.2) / 0.8, 0.0, 1.0);
    const double depthOpacity = 1 - 0.52 * dn;
    const double sizeOpacity = 0.42 + 0.58 * std::clamp(((bw + bh) / 2 - 6) / 20, 0.0, 1.0);
    s.x = float(px);
    s.y = float(py);
    s.halfWidth = float(bw * (0.48 + 0.52 * flip) * mirror / 2);
    s.halfHeight = float(bh * (1 + 0.08 * std::sin(turn + p.swayRate)) / 2);
    s.rotation = float(path.rotationStart + (path.rotationEnd - path.rotationStart) * eased +
                       0.24 * std::sin(turn + p.angle));
    s.opacity = float(std::clamp(p.opacity * fade * depthOpacity * sizeOpacity * 1.6, 0.0, 1.0));
    s.cell = SpriteCell::picture;
  }
}

void fireflySprites(const std::vector<SeasonParticle>& flies, double w, double h, double t,
                    ParticleSprite* out) {
  for (const SeasonParticle& p : flies) {
    const FireflyPoint at = fireflyPosition(p, w, h, t);
    const double a = p.angle + p.spin * t;
    // Both axes use w, so the orbit is a circle in pixels at any aspect ratio.
    const double cx = at.x + std::cos(a) * p.swayAmount * w;
    const double cy = at.y + std::sin(a) * p.swayAmount * w;
    const double core = std::max(0.00256 * w * p.size, 1.2);
    const double glow = std::max(0.00364 * w * p.size, 3.9);
    const double flash = fireflyFlash(p, t);
    const double body = (0.62 + 0.73 * flash) * core;
    const struct {
      SpriteCell cell;
      double radius;
      double ofCell;
      double opacity;
    } discs[kSpritesPerFirefly] = {
        {SpriteCell::fireflyGlow, glow, kFireflyGlowOfCell, 0.08 + 0.64 * flash},
        {SpriteCell::fireflyBody, body, kFireflyDiscOfCell, 0.62 + 0.38 * flash},
        {SpriteCell::fireflyHeart, core * (0.24 + 0.48 * flash), kFireflyDiscOfCell,
         0.24 + 0.76 * flash},
        {SpriteCell::fireflyShade, body, kFireflyDiscOfCell, 0.4 * (flash + 0.2)},
    };
    for (const auto& disc : discs) {
      ParticleSprite& s = *out++;
      s.x = float(cx);
      s.y = float(cy);
      // The disc fills only ofCell of its cell, so the box is enlarged to match: a glow of radius
      // 4 needs a half-side of 4 / 0.25 = 16.
      s.halfWidth = s.halfHeight = float(disc.radius / disc.ofCell);
      s.rotation = 0;
      s.opacity = float(std::clamp(disc.opacity, 0.0, 1.0));
      s.cell = disc.cell;
    }
  }
}

}  // namespace

int seasonParticleSeed(SeasonParticleMode mode) {
  switch (mode) {
    case SeasonParticleMode::summer:
      return 917;
    case SeasonParticleMode::summerDark:
      return 1485;
    case SeasonParticleMode::winter:
      return 1207;
  }
  return 0;
}

int particleCountFor(int width, int height, SeasonParticleMode mode) {
  if (width <= 0 || height <= 0) return 0;
  const double w = width;
  const double h = height;
  switch (mode) {
    case SeasonParticleMode::winter:
      // 390 x 844 gives 974; wide windows such as 1600 x 800 would give 4216 and stop at 1050.
      return int(std::clamp(roundHalfAway(w / h * 3400 * 0.62), 460L, 1050L));
    case SeasonParticleMode::summerDark:
      return 24;
    case SeasonParticleMode::summer:
      // An area of 329160 (390 x 844) yields 83 petals; four times that would give 166 and is held
      // at 136.
      return int(std::clamp(roundHalfAway(std::sqrt(w * h / 329160) * 134 * 0.62), 78L, 136L));
  }
  return 0;
}

std::vector<SeasonParticle> buildParticles(SeasonParticleMode mode, int width, int height) {
  const int count = particleCountFor(width, height, mode);
  std::vector<SeasonParticle> particles;
  particles.reserve(std::size_t(count));
  ParticleRandom random(std::uint64_t(seasonParticleSeed(mode)));
  for (int i = 0; i < count; ++i) {
    switch (mode) {
      case SeasonParticleMode::winter:
        particles.push_back(snowParticle(random, width, height));
        break;
      case SeasonParticleMode::summer:
        particles.push_back(petalParticle(random, i));
        break;
      case SeasonParticleMode::summerDark:
        particles.push_back(fireflyParticle(random));
        break;
    }
  }
  return particles;
}

double floorMod(double a, double m) {
  const double r = std::fmod(a, m);
  // fmod keeps a's sign; a result that rounds up to m folds back to 0.
  const double folded = r < 0 ? r + m : r;
  // floorMod(-1, 220) is 219, while for -1e-20 the sum r + m rounds to 220 itself and becomes 0.
  return folded >= m ? 0 : folded;
}

double easeInOut(double x) {
  if (x < 0.5) return 4 * x * x * x;
  const double u = 2 - 2 * x;
  return 1 - u * u * u / 2;
}

double easeOut(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  const double u = 1 - c;
  return 1 - u * u * u;
}

// dx and dy are the whole displacement from the start point, not an end point; drift from -1 to 1
// moves q by up to 28 % of the width either way.
SummerPetalPath summerPetalPath(double w, double h, ParticleSourceEdge edge, int variant,
                                double drift) {
  const double q = drift * w * 0.28;
  if (edge == ParticleSourceEdge::left) {
    switch (variant) {
      case 0:
        return {0.78 * w + 120 + 0.4 * q, 0.54 * h + 220, 0, -kPi / 3};
      case 1:
        return {0.94 * w + 150 + 0.5 * q, 0.46 * h + 190, 5 * kPi / 6, 0};
      default:
        return {1.1 * w + 180 + 0.45 * q, 0.68 * h + 270, 0, kPi / 2};
    }
  }
  switch (variant) {
    case 0:
      return {q, h + 300, 0, -kPi / 3};
    case 1:
      return {0.12 * w + q, h + 250, 5 * kPi / 6, 0};
    default:
      return {-0.12 * w + q, h + 440, 0, kPi / 2};
  }
}

FireflyPoint fireflyPosition(const SeasonParticle& p, double w, double h, double t) {
  const std::size_t n = p.path.size();
  if (n == 0) return {w / 2, h / 2};
  FireflyPoint point = p.path.front();
  if (n > 1) {
    // Back and forth along the path.
    double s = floorMod(p.phase + t * p.speed / 200, 2);
    // Folds the second half back: s = 1.5 becomes 0.5 on the return leg.
    if (s > 1) s = 2 - s;
    const double q = easeInOut(s) * double(n - 1);
    // At s = 1 with 17 points q is 16; the clamp makes j 15 and f 1, so j + 1 stays inside the
    // path.
    const auto j = std::size_t(std::clamp(std::floor(q), 0.0, double(n - 2)));
    // Easing within a segment lets the firefly slow down at each path point.
    const double f = easeInOut(q - double(j));
    const FireflyPoint& a = p.path[j];
    const FireflyPoint& b = p.path[j + 1];
    point = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
  }
  return {w / 2 + point.x / 100 * w, h / 2 + point.y / 100 * h};
}

// With a 10 second period the flash rises for 0.5 seconds, fades until second 3 and stays dark for
// the other 7.
double fireflyFlash(const SeasonParticle& p, double t) {
  if (p.blinkPeriod <= 0) return 0;
  const double u = floorMod(p.blinkOffset + t, p.blinkPeriod) / p.blinkPeriod;
  if (u <= 0.05) return easeOut(u / 0.05);
  if (u <= 0.3) return std::clamp(1 - (u - 0.05) / 0.25, 0.0, 1.0);
  return 0;
}

int spriteCountFor(SeasonParticleMode mode, std::size_t particles) {
  return int(particles) * (mode == SeasonParticleMode::summerDark ? kSpritesPerFirefly : 1);
}

void frameSprites(SeasonParticleMode mode, const std::vector<SeasonParticle>& particles,
                  double width, double height, double t, double pictureWidth, double pictureHeight,
                  ParticleSprite* out) {
  // The snow painter divides by the height and the picture width, so such sizes are caught here;
  // clearing out also removes the sprites of an earlier frame.
  if (width <= 0 || height <= 0 ||
      (mode != SeasonParticleMode::summerDark && (pictureWidth <= 0 || pictureHeight <= 0))) {
    std::fill_n(out, spriteCountFor(mode, particles.size()), ParticleSprite{});
    return;
  }
  switch (mode) {
    case SeasonParticleMode::winter:
      snowSprites(particles, width, height, t, pictureWidth, pictureHeight, out);
      break;
    case SeasonParticleMode::summer:
      petalSprites(particles, width, height, t, out);
      break;
    case SeasonParticleMode::summerDark:
      fireflySprites(particles, width, height, t, out);
      break;
  }
}

}  // namespace corvanta
