/*
 * Strokes a tail of arc segments that turns once around per unit of progress. paint walks the
 * segments up to the head, the last one, taking alpha and angle from the helpers; shouldRepaint
 * compares progress and colour, the stored values that paint depends on.
 */
#include "app/core/ui/spinner_arc_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace corvanta {

// Counting from i + 1 gives the last segment exactly kMaxAlpha.
double SpinnerArcPainter::segmentAlpha(int i) {
  return kMaxAlpha * std::pow(double(i + 1) / kSegments, kAlphaExponent);
}

double SpinnerArcPainter::segmentStep() { return 2 * std::numbers::pi * kTailTurns / kSegments; }

// Takes off a quarter turn, since angle 0 points right and progress 0 starts at the top.
double SpinnerArcPainter::segmentStart(int i) const {
  return progress_ * 2 * std::numbers::pi - std::numbers::pi / 2 + i * segmentStep();
}

void SpinnerArcPainter::paint(QPainter& painter, QSizeF size) const {
  const double stroke = kStrokeOfWidth * size.width();
  // Inset by half the stroke so its outer edge stays within size.
  const QRectF rect(stroke / 2, stroke / 2, size.width() - stroke, size.height() - stroke);
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const double toDegrees = 180 / std::numbers::pi;
  const double sweep = kSweepOfStep * segmentStep() * toDegrees;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < kSegments; ++i) {
    QColor c = color_;
    c.setAlphaF(float(segmentAlpha(i)));
    const bool head = i == kSegments - 1;
    QPen pen(c, stroke, Qt::SolidLine, head ? Qt::RoundCap : Qt::FlatCap);
    painter.setPen(pen);
    // QPainterPath angles grow counter-clockwise; ours grow clockwise.
    const double start = -segmentStart(i) * toDegrees;
    QPainterPath arc;
    arc.arcMoveTo(rect, start);
    arc.arcTo(rect, start, -sweep);
    painter.drawPath(arc);
  }
  painter.restore();
}

bool SpinnerArcPainter::shouldRepaint(const SpinnerArcPainter& previous) const {
  return previous.progress_ != progress_ || previous.color_ != color_;
}

}  // namespace corvanta
