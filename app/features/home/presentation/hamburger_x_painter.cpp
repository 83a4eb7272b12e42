/*
 * Draws a two-bar figure whose shape follows from the item's size and one progress value. The
 * setters store a value, schedule a repaint with update() and signal the change; paint() later
 * rebuilds the lines through bars().
 */
#include "app/features/home/presentation/hamburger_x_painter.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>

namespace corvanta {

HamburgerXPainter::HamburgerXPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

std::array<QLineF, 2> HamburgerXPainter::bars(qreal w, qreal h, qreal p) {
  // Half a bar's length: a width of 100 gives 40.6 to each side of the centre.
  const qreal a = 0.406 * w;
  const qreal offset = (1 - p) * 7;
  const auto bar = [a](qreal x, qreal y, qreal angle) {
    const qreal dx = a * std::cos(angle);
    const qreal dy = a * std::sin(angle);
    return QLineF(x - dx, y - dy, x + dx, y + dy);
  };
  const qreal turn = p * std::numbers::pi / 4;
  return {bar(w / 2, h / 2 - offset, turn), bar(w / 2, h / 2 + offset, -turn)};
}

void HamburgerXPainter::setProgress(qreal progress) {
  // qFuzzyCompare is relative and unusable against 0, the resting value, so both sides are shifted
  // by 1.
  if (qFuzzyCompare(progress + 1, progress_ + 1)) return;
  progress_ = progress;
  update();
  emit progressChanged();
}

void HamburgerXPainter::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  update();
  emit colorChanged();
}

void HamburgerXPainter::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(color_, kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& line : bars(width(), height(), progress_)) painter->drawLine(line);
}

}  // namespace corvanta
