/*
 * Works out the top-left corner that centres a window on one display, chosen by the pointer with
 * the primary display as the fallback.
 */
#include "app/core/platform/display_geometry.h"

#include <cmath>

namespace corvanta {

std::pair<double, double> centredPosition(double windowWidth, double windowHeight,
                                          std::optional<std::pair<double, double>> cursor,
                                          const std::vector<DisplayInfo>& displays,
                                          const DisplayInfo& primary) {
  const DisplayInfo* target = &primary;
  if (cursor) {
    // The first match wins. contains() leaves out the right and bottom edges, so a pointer on the
    // seam of two side-by-side displays belongs to the right-hand one.
    for (const auto& d : displays) {
      if (d.bounds.contains(cursor->first, cursor->second)) {
        target = &d;
        break;
      }
    }
  }
  // A 390 x 844 window in a 1920 x 1040 area at 0,0 lands at 765,98.
  Rect area = target->visible.value_or(target->bounds);
  return {std::round(area.x + (area.width - windowWidth) / 2),
          std::round(area.y + (area.height - windowHeight) / 2)};
}

}  // namespace corvanta
