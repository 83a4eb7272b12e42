#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One display as the screen-information plug-in describes it, in logical
// pixels of the virtual desktop.
struct DisplayInfo {
  std::string id;
  Rect bounds;
  std::optional<Rect> visible;  // without task bars and docks, where known
  double scaleFactor = 1.0;
};

// The top-left corner that centres a window of the given size on the display
// holding the point, else on the primary display; the visible area is used
// where it is known.
std::pair<double, double> centredPosition(double windowWidth, double windowHeight,
                                          std::optional<std::pair<double, double>> cursor,
                                          const std::vector<DisplayInfo>& displays,
                                          const DisplayInfo& primary);

}  // namespace corvanta
