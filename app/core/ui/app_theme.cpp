#include "app/core/ui/app_theme.h"

#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

// sRGB <-> CIELAB (D65), enough to move a colour along lightness while
// keeping its hue.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
double f(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }
double fInv(double t) {
  return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27);
}

constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

void toLab(QColor c, double& L, double& a, double& b) {
  double r = toLinear(c.redF()), g = toLinear(c.greenF()), bl = toLinear(c.blueF());
  double x = 0.4124 * r + 0.3576 * g + 0.1805 * bl;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  double z = 0.0193 * r + 0.1192 * g + 0.9505 * bl;
  double fx = f(x / kXn), fy = f(y / kYn), fz = f(z / kZn);
  L = 116 * fy - 16;
  a = 500 * (fx - fy);
  b = 200 * (fy - fz);
}

bool fromLab(double L, double a, double b, QColor& out) {
  double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  double x = kXn * fInv(fx), y = kYn * fInv(fy), z = kZn * fInv(fz);
  double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  double bl = 0.0557 * x - 0.2040 * y + 1.0570 * z;
  const double eps = 1e-4;
  bool inGamut =
      r >= -eps && r <= 1 + eps && g >= -eps && g <= 1 + eps && bl >= -eps && bl <= 1 + eps;
  auto clamp = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
  out = QColor::fromRgbF(clamp(r), clamp(g), clamp(bl));
  return inGamut;
}

}  // namespace

AppTheme::AppTheme(QColor seed, QObject* parent) : QObject(parent), seed_(seed) {}

QColor AppTheme::tone(QColor seed, double lightness, double chromaScale) {
  double L, a, b;
  toLab(seed, L, a, b);
  double chroma = std::hypot(a, b) * chromaScale;
  double hue = std::atan2(b, a);
  QColor out;
  // Lower chroma step by step until the colour exists in sRGB.
  for (; chroma > 0; chroma -= 1) {
    if (fromLab(lightness, chroma * std::cos(hue), chroma * std::sin(hue), out)) return out;
  }
  fromLab(lightness, 0, 0, out);
  return out;
}

}  // namespace corvanta
