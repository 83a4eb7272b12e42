#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace corvanta {

// Paints the brand spinner at one moment of its turn: a comet-like arc of
// kSegments short arcs whose alpha grows from nearly nothing at the tail to
// kMaxAlpha at the head, which alone has a round cap. Angles run clockwise on
// screen; at progress 0 the tail begins at twelve o'clock.
class SpinnerArcPainter {
 public:
  static constexpr int kSegments = 34;
  static constexpr double kTailTurns = 0.61;
  static constexpr double kSweepOfStep = 0.98;
  static constexpr double kStrokeOfWidth = 0.075;
  static constexpr double kMaxAlpha = 0.92;
  static constexpr double kAlphaExponent = 1.7;

  SpinnerArcPainter(double progress, QColor color) : progress_(progress), color_(color) {}

  // Alpha of segment i (0 = faintest, kSegments - 1 = the head). The colour's
  // own alpha is not used.
  static double segmentAlpha(int i);
  // Radians between the starts of two neighbouring segments.
  static double segmentStep();
  // Where segment i starts, in radians clockwise from three o'clock.
  double segmentStart(int i) const;

  // Paints into the rectangle (0, 0, size); the caller's transform applies.
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const SpinnerArcPainter& previous) const;

  double progress() const { return progress_; }
  QColor color() const { return color_; }

 private:
  double progress_;
  QColor color_;
};

}  // namespace corvanta
