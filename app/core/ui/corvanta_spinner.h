#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>

namespace corvanta {

// The brand busy indicator: a size x size square turning a SpinnerArcPainter
// figure clockwise once per 1.1 s. The figure is painted once into a texture
// (again only when the colour, size or pixel ratio changes); each tick only
// turns it, which is the painter's figure at that progress.
//
// The clock runs only while the spinner can be seen: it stops, with no
// frames and no timer left, when the item or one of its ancestors is hidden,
// when it leaves its window, or when the window is hidden (to the tray) or
// minimised, and starts again when all of them are shown.
class CorvantaSpinner : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // The clock's value, 0..1 within each turn.
  Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

 public:
  static constexpr int kTurnMs = 1100;

  explicit CorvantaSpinner(QQuickItem* parent = nullptr);
  ~CorvantaSpinner() override;

  qreal size() const { return size_; }
  void setSize(qreal size);
  QColor color() const { return color_; }
  void setColor(QColor color);
  qreal progress() const { return progress_; }
  bool running() const { return clock_.state() == QAbstractAnimation::Running; }

 signals:
  void sizeChanged();
  void colorChanged();
  void progressChanged();
  void runningChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void releaseResources() override;

 private:
  void watchWindow(QQuickWindow* window);
  void updateClock();

  qreal size_ = 0;
  QColor color_ = Qt::white;
  qreal progress_ = 0;
  QVariantAnimation clock_;
  QPointer<QQuickWindow> watched_;
  QMetaObject::Connection window_visible_;
  QMetaObject::Connection window_visibility_;
  // The texture no longer matches colour, size or pixel ratio.
  bool figure_dirty_ = true;
};

}  // namespace corvanta
