#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QLineF>
#include <QQuickPaintedItem>
#include <array>

namespace corvanta {

// The menu button's figure: two horizontal bars 14 apart at progress 0 that
// turn about their centres and meet as an X at progress 1. Stroke 2 with
// round caps; repaints only when progress or colour change.
class HamburgerXPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  static constexpr qreal kStrokeWidth = 2;

  explicit HamburgerXPainter(QQuickItem* parent = nullptr);

  // The upper and the lower bar on a w x h canvas at progress p.
  static std::array<QLineF, 2> bars(qreal w, qreal h, qreal p);

  qreal progress() const { return progress_; }
  void setProgress(qreal progress);
  QColor color() const { return color_; }
  void setColor(QColor color);

  void paint(QPainter* painter) override;

 signals:
  void progressChanged();
  void colorChanged();

 private:
  qreal progress_ = 0;
  QColor color_ = Qt::white;
};

}  // namespace corvanta
