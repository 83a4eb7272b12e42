#include "app/core/ui/typography.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace corvanta {

int Typography::fontDpi() {
  // The same rule QFont applies when it is not bound to a paint device.
  if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    return int(std::lround(screen->logicalDotsPerInchY()));
  }
  return 96;
}

qreal Typography::points(qreal pixels) { return pixels * 72.0 / fontDpi(); }

}  // namespace corvanta
