#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <vector>

namespace corvanta {

// The glass panel's last pass: the blurred backdrop (`source`, a layer that
// holds the panel and a margin around it) scaled up to the panel, with the
// tint, border and highlight over it, cut to the rounded shape with
// anti-aliased edges. It is drawn over the shape alone, less the covered
// circle of a round panel: a software rasteriser shades every pixel a draw
// covers, even those its shader discards.
class GlassPass : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A texture provider: the last layer of the blur chain.
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY changed)
  // The panel's top-left corner and its size in the source, 0..1.
  Q_PROPERTY(QPointF origin MEMBER origin_ NOTIFY changed)
  Q_PROPERTY(QPointF span MEMBER span_ NOTIFY changed)
  Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY changed)
  Q_PROPERTY(QColor fillColor MEMBER fill_color_ NOTIFY changed)
  Q_PROPERTY(QColor borderColor MEMBER border_color_ NOTIFY changed)
  // Drawn inside the edge.
  Q_PROPERTY(qreal borderWidth MEMBER border_width_ NOTIFY changed)
  // A circle of this radius at the centre that something opaque covers:
  // nothing is drawn there.
  Q_PROPERTY(qreal hole MEMBER hole_ NOTIFY changed)

 public:
  explicit GlassPass(QQuickItem* parent = nullptr);
  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  QPointer<QQuickItem> source_;
  QPointF origin_;
  QPointF span_{1, 1};
  qreal radius_ = 0;
  QColor fill_color_ = Qt::transparent;
  QColor border_color_ = Qt::transparent;
  qreal border_width_ = 0;
  qreal hole_ = 0;
};

// Triangles, as vertex triples in the box's coordinates, that cover a box
// of `size` with corners of `radius`, grown by `fringe` on every side,
// less a circle of `hole` at its centre: rectangles of whole grid cells
// (`step` square, one corner at `origin`), each drawn once, that may reach
// a cell beyond the shape and a cell into the hole. Exposed for tests.
std::vector<QPointF> glassPassTriangles(QSizeF size, qreal radius, qreal hole, qreal fringe,
                                        QPointF origin = {}, qreal step = 4);

}  // namespace corvanta
