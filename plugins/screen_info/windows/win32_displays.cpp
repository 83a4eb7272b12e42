/*
 * Lists the monitors and converts between physical and logical pixels. EnumerateDisplays takes a
 * snapshot that callers pass to the conversions; for a point, these pick the nearest monitor and
 * then scale around its top-left corner. The lookup functions return pointers into the caller's
 * snapshot, so it must outlive them.
 */
#include "win32_displays.h"

#include <shellscalingapi.h>

#include <cmath>
#include <limits>

namespace corvanta::plugins {
namespace {

// Called once per monitor, with the vector of EnumerateDisplays as context. Returning FALSE would
// end the enumeration early.
BOOL CALLBACK AddDisplay(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  auto& displays = *reinterpret_cast<std::vector<Win32Display>*>(context);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;  // gone meanwhile: skip it
  // At 144 DPI the scale is 144 / 96 = 1.5.
  displays.push_back({monitor, info.rcMonitor, info.rcWork, DisplayDpi(monitor) / 96.0,
                      (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

// Squared distance from a point to a rectangle, 0 inside it.
double Distance(double x, double y, double left, double top, double right, double bottom) {
  // Right and bottom edges lie outside the rectangle, hence the + 1. With right = 1920, x = 1920
  // is at distance 1, so a neighbour starting at 1920 wins with 0.
  double dx = x < left ? left - x : (x >= right ? x - right + 1 : 0);
  double dy = y < top ? top - y : (y >= bottom ? y - bottom + 1 : 0);
  return dx * dx + dy * dy;
}

template <typename Measure>
const Win32Display* Nearest(std::span<const Win32Display> displays, Measure distance) {
  const Win32Display* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Win32Display& d : displays) {
    double dist = distance(d);
    // Strictly less, so on a tie the earlier display stays. With no displays the result is null.
    if (dist < best_distance) {
      best = &d;
      best_distance = dist;
    }
  }
  return best;
}

// Keeps a zero or negative scale out of the divisions below.
double Scale(const Win32Display& d) { return d.scale > 0 ? d.scale : 1.0; }

}  // namespace

std::vector<Win32Display> EnumerateDisplays() {
  std::vector<Win32Display> displays;
  // The call returns only after the last callback, so a pointer to the local vector is enough.
  EnumDisplayMonitors(nullptr, nullptr, AddDisplay, reinterpret_cast<LPARAM>(&displays));
  return displays;
}

UINT DisplayDpi(HMONITOR monitor) {
  UINT x = 0, y = 0;
  // Windows reports the same DPI for both axes, so x alone will do.
  if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) {
    return x;
  }
  return 96;
}

ScreenRect ToLogical(const RECT& physical, const Win32Display& display) {
  const double s = Scale(display);
  const double ox = display.bounds.left, oy = display.bounds.top;
  return {ox + (physical.left - ox) / s, oy + (physical.top - oy) / s,
          (physical.right - physical.left) / s, (physical.bottom - physical.top) / s};
}

const Win32Display* DisplayForPhysical(POINT p, std::span<const Win32Display> displays) {
  return Nearest(displays, [&](const Win32Display& d) {
    return Distance(p.x, p.y, d.bounds.left, d.bounds.top, d.bounds.right, d.bounds.bottom);
  });
}

const Win32Display* DisplayForLogical(ScreenPoint p, std::span<const Win32Display> displays) {
  return Nearest(displays, [&](const Win32Display& d) {
    ScreenRect r = ToLogical(d.bounds, d);
    return Distance(p.x, p.y, r.x, r.y, r.x + r.width, r.y + r.height);
  });
}

ScreenPoint ToLogical(POINT p, std::span<const Win32Display> displays) {
  const Win32Display* d = DisplayForPhysical(p, displays);
  if (!d) return {double(p.x), double(p.y)};
  const double s = Scale(*d);
  return {d->bounds.left + (p.x - d->bounds.left) / s, d->bounds.top + (p.y - d->bounds.top) / s};
}

POINT ToPhysical(ScreenPoint p, std::span<const Win32Display> displays) {
  // The point is logical, so the monitor must be found by logical rectangles; physical ones could
  // pick another monitor.
  const Win32Display* d = DisplayForLogical(p, displays);
  if (!d) return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
  const double s = Scale(*d);
  // Rounding undoes the small errors of the division: physical 101 at scale 1.5 becomes 67.33 and
  // returns as 101, where truncation could give 100.
  return {static_cast<LONG>(std::lround(d->bounds.left + (p.x - d->bounds.left) * s)),
          static_cast<LONG>(std::lround(d->bounds.top + (p.y - d->bounds.top) * s))};
}

}  // namespace corvanta::plugins
