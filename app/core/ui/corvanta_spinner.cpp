#include "app/core/ui/corvanta_spinner.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <cmath>

#include "app/core/ui/spinner_arc_painter.h"

namespace corvanta {

CorvantaSpinner::CorvantaSpinner(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  clock_.setStartValue(0.0);
  clock_.setEndValue(1.0);
  clock_.setDuration(kTurnMs);
  clock_.setLoopCount(-1);
  connect(&clock_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    emit progressChanged();
    update();
  });
  connect(&clock_, &QAbstractAnimation::stateChanged, this, &CorvantaSpinner::runningChanged);
}

CorvantaSpinner::~CorvantaSpinner() {
  // Stopped first, so no tick reaches a half-destroyed item.
  watchWindow(nullptr);
  clock_.stop();
}

void CorvantaSpinner::setSize(qreal size) {
  if (size == size_) return;
  size_ = size;
  setImplicitSize(size, size);
  figure_dirty_ = true;
  update();
  emit sizeChanged();
}

void CorvantaSpinner::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  figure_dirty_ = true;
  update();
  emit colorChanged();
}

void CorvantaSpinner::componentComplete() {
  QQuickItem::componentComplete();
  updateClock();
}

void CorvantaSpinner::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) {
    watchWindow(data.window);
    figure_dirty_ = true;
  }
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateClock();
  if (change == ItemDevicePixelRatioHasChanged) {
    figure_dirty_ = true;
    update();
  }
}

void CorvantaSpinner::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) {
    figure_dirty_ = true;
    update();
  }
}

void CorvantaSpinner::watchWindow(QQuickWindow* window) {
  if (window == watched_) return;
  disconnect(window_visible_);
  disconnect(window_visibility_);
  watched_ = window;
  if (!window) return;
  window_visible_ = connect(window, &QWindow::visibleChanged, this, &CorvantaSpinner::updateClock);
  window_visibility_ =
      connect(window, &QWindow::visibilityChanged, this, &CorvantaSpinner::updateClock);
}

void CorvantaSpinner::updateClock() {
  // Before completion the item's final visibility is not known yet.
  if (!isComponentComplete()) return;
  QQuickWindow* w = window();
  const bool seen = isVisible() && w && w->isVisible() && w->visibility() != QWindow::Minimized;
  if (seen && clock_.state() != QAbstractAnimation::Running) {
    clock_.start();
  } else if (!seen && clock_.state() != QAbstractAnimation::Stopped) {
    clock_.stop();
  }
}

QSGNode* CorvantaSpinner::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* turn = static_cast<QSGTransformNode*>(old);
  const QSizeF box = boundingRect().size();
  if (box.isEmpty() || !window()) {
    delete turn;
    return nullptr;
  }
  if (!turn) {
    turn = new QSGTransformNode;
    QSGImageNode* image = window()->createImageNode();
    image->setOwnsTexture(true);
    image->setFiltering(QSGTexture::Linear);
    turn->appendChildNode(image);
    figure_dirty_ = true;
  }
  auto* image = static_cast<QSGImageNode*>(turn->firstChild());
  if (figure_dirty_) {
    figure_dirty_ = false;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    QImage figure(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    figure.setDevicePixelRatio(dpr);
    figure.fill(Qt::transparent);
    QPainter painter(&figure);
    SpinnerArcPainter(0, color_).paint(painter, box);
    painter.end();
    image->setTexture(window()->createTextureFromImage(figure));
    image->setRect(QRectF(QPointF(0, 0), box));
  }
  // Turning the figure painted at 0 by p turns gives the figure at p.
  QMatrix4x4 m;
  m.translate(float(box.width() / 2), float(box.height() / 2));
  m.rotate(float(progress_ * 360), 0, 0, 1);
  m.translate(float(-box.width() / 2), float(-box.height() / 2));
  turn->setMatrix(m);
  return turn;
}

void CorvantaSpinner::releaseResources() {
  // The scene graph is going (window closed or changed): paint anew.
  figure_dirty_ = true;
}

}  // namespace corvanta
