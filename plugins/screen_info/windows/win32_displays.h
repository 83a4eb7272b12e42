#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "screen_backend.h"

namespace corvanta::plugins {

// One monitor as Windows sees it: physical pixels of the virtual desktop
// (the program is per-monitor DPI aware) and its scale (DPI / 96).
struct Win32Display {
  HMONITOR monitor = nullptr;
  RECT bounds{};
  RECT work{};  // without the task bar and docked tool bars
  double scale = 1.0;
  bool primary = false;
};

// The monitors in the system's enumeration order. Empty when none is
// attached (a locked or headless session).
std::vector<Win32Display> EnumerateDisplays();

// DPI of a monitor, 96 at 100 %; 96 when the system cannot tell.
UINT DisplayDpi(HMONITOR monitor);

// Logical pixels on Windows. Mixed-DPI desktops have no single logical
// coordinate space, so each monitor keeps its physical origin and shrinks
// towards it by its scale: logical = origin + (physical - origin) / scale.
// Monitors never overlap physically, so their logical rectangles never
// overlap either, and on the primary monitor (origin 0,0) this is plain
// division by the scale. A point belongs to the monitor whose rectangle
// holds it, else to the nearest one.
ScreenRect ToLogical(const RECT& physical, const Win32Display& display);
ScreenPoint ToLogical(POINT physical, std::span<const Win32Display> displays);
POINT ToPhysical(ScreenPoint logical, std::span<const Win32Display> displays);

// The display a physical point lies on, else the nearest; null when there
// are no displays.
const Win32Display* DisplayForPhysical(POINT physical, std::span<const Win32Display> displays);
// The display whose logical rectangle holds the point, else the nearest.
const Win32Display* DisplayForLogical(ScreenPoint logical, std::span<const Win32Display> displays);

}  // namespace corvanta::plugins
