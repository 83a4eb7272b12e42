#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QSGTexture>

#include "app/core/ui/glass_panel.h"

namespace corvanta {

// A filled circle inscribed in the item's box, with an anti-aliased edge.
// With shaders it is drawn as grid-aligned rectangles: the cells wholly
// inside the circle without blending (when the colour is opaque), and only
// the cells along the edge work out their coverage and blend; a software
// rasteriser would otherwise blend every pixel of the disc and shade the
// blocks along a rounded rectangle's many thin triangles twice. The
// software renderer shows a cached picture of it.
class Disc : public corvanta::CachedPaintItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
 public:
  using CachedPaintItem::CachedPaintItem;
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 signals:
  void colorChanged();

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QColor color_ = Qt::white;
};

// The disc's cells, in the item's coordinates: those wholly inside the
// circle of `radius` about `centre` (every pixel centre in them at most
// radius - 0.5 from it) and those along its edge, on a grid of `step`
// through `origin`. Together they cover the circle grown by a pixel, once.
// Exposed for tests.
struct DiscCells {
  std::vector<QRectF> inside;
  std::vector<QRectF> edge;
};
DiscCells discCells(QPointF centre, qreal radius, QPointF origin, qreal step);

}  // namespace corvanta
