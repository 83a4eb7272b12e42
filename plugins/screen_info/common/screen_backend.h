#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvanta::plugins {

struct ScreenPoint {
  double x = 0, y = 0;
};

struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// One display, in logical pixels of the virtual desktop.
struct DisplayDescription {
  std::string id;
  std::string name;
  ScreenRect bounds;
  ScreenRect visible;  // without panels, task bars and docks
  double scale_factor = 1.0;
};

// The platform's displays and mouse pointer.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual ScreenPoint CursorPosition() const = 0;
  // Nothing when no display is connected.
  virtual std::optional<DisplayDescription> PrimaryDisplay() const = 0;
  virtual std::vector<DisplayDescription> AllDisplays() const = 0;
};

}  // namespace corvanta::plugins
