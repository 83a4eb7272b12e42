#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSGTexture>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

// The C++ parts of GlassPanel.qml: where the panel lies over what is behind
// it, the frosted picture for renderers without shaders, the highlight and
// the box shadows. Each paints into a cached picture that is redrawn only
// when its size, shape or place changes.
namespace corvanta {

// A Gaussian blur of sigma pixels in both directions (three box passes),
// in place; premultiplied ARGB.
void blurImage(QImage& image, double sigma);

// One box shadow of a glass panel (the panel's `shadows` list).
class GlassShadow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
  Q_PROPERTY(QPointF offset MEMBER offset_ NOTIFY changed)
  // As a box shadow's blur radius: sigma = 0.57735 x radius + 0.5.
  Q_PROPERTY(qreal blurRadius MEMBER blur_radius_ NOTIFY changed)
  Q_PROPERTY(qreal spreadRadius MEMBER spread_radius_ NOTIFY changed)

 public:
  using QObject::QObject;
  QColor color() const { return color_; }
  QPointF offset() const { return offset_; }
  qreal blurRadius() const { return blur_radius_; }
  qreal spreadRadius() const { return spread_radius_; }
  static double sigmaOf(double blurRadius) {
    return blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0;
  }

 signals:
  void changed();

 private:
  QColor color_ = Qt::black;
  QPointF offset_;
  qreal blur_radius_ = 0;
  qreal spread_radius_ = 0;
};

// A base for the parts that paint a QImage of their size once and show it
// as a texture until repaint() is called.
class CachedPaintItem : public QQuickItem {
  Q_OBJECT
  QML_ANONYMOUS
  // A circle of this radius, centred on the item's box, that something
  // opaque drawn above always covers: the picture leaves it out, since a
  // software rasteriser pays for every pixel drawn and then hidden. 0 draws
  // the whole picture (always, on the software renderer).
  Q_PROPERTY(
      qreal coveredRadius READ coveredRadius WRITE setCoveredRadius NOTIFY coveredRadiusChanged)
 public:
  explicit CachedPaintItem(QQuickItem* parent = nullptr);
  qreal coveredRadius() const { return covered_radius_; }
  void setCoveredRadius(qreal radius);

 signals:
  void coveredRadiusChanged();

 protected:
  void repaint();
  // The picture in logical pixels of this size at this device pixel ratio.
  virtual QImage paintPicture(QSizeF size, qreal dpr) = 0;
  // Where the picture goes, in item coordinates (the item's box by default).
  virtual QRectF pictureRect() const { return boundingRect(); }
  // How the picture is sampled: filtered by default, so it stays smooth
  // while an ancestor scales it.
  virtual QSGTexture::Filtering filtering() const { return QSGTexture::Linear; }
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void releaseResources() override { dirty_ = true; }

 private:
  bool dirty_ = true;
  qreal covered_radius_ = 0;
  // The painted picture's rectangle without its fully transparent margins.
  QRectF drawn_rect_;
  QRectF drawn_target_;
  // Each row of the drawn picture: the first and past the last pixel that
  // is not fully transparent, in its pixels.
  std::vector<std::pair<int, int>> rows_;
};

// The bounds of the pixels that are not fully transparent, in the image's
// pixels; empty for a blank image. Exposed for tests.
QRect paintedBounds(const QImage& image);
// Per row, the first and past the last pixel that is not fully
// transparent; (0, 0) for a blank row.
std::vector<std::pair<int, int>> paintedRows(const QImage& image);

// A shape less a circular hole, as axis-aligned rectangles that never
// overlap, in rows ("bands") of a grid's cells. llvmpipe shades whole 4 x 4
// blocks of pixels and draws two triangles that make an axis-aligned
// rectangle as one, without edge equations; bands on the window's block
// grid shade each block they touch once, where a ring of thin triangles
// shades the blocks along every edge twice.
struct BandCover {
  // The shape's box.
  QRectF bounds;
  // The shape's widest extent, left and right, over the rows from top to
  // bottom; left >= right where the rows miss it.
  std::function<std::pair<qreal, qreal>(qreal top, qreal bottom)> widest;
  // Whether the rectangles may reach past the shape out to the grid's
  // lines, for a shader that clears what lies outside the shape itself.
  bool reachGrid = false;
  // A circle that need not be covered: each band leaves out its narrowest
  // chord across the band, trimmed inward to the grid.
  QPointF centre;
  qreal hole = 0;
  // Square cells of `step`, one corner at `origin`.
  qreal step = 4;
  QPointF origin;
};
// `inside`, when given, takes the rectangles of the hole that were left out.
std::vector<QRectF> bandRects(const BandCover& cover, std::vector<QRectF>* inside = nullptr);

// Two triangles a rectangle, with the same winding and shared corners, as
// the rasteriser needs to see a rectangle.
std::vector<QPointF> rectTriangles(const std::vector<QRectF>& rects);

// Where the window's grid of 4 x 4 device-pixel blocks crosses the item's
// box, and the blocks' size, in the item's coordinates (for an item that
// is only moved, not scaled).
std::pair<QPointF, qreal> blockGrid(const QQuickItem& item);

// The soft light over the glass: a diagonal linear gradient and a radial
// one near the top-left corner. Fills its box; `radius` is the panel's
// corner radius, which clips it.
class GlassHighlight : public corvanta::CachedPaintItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
 public:
  using CachedPaintItem::CachedPaintItem;
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);

 signals:
  void radiusChanged();

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override;

 private:
  qreal radius_ = 0;
};

// The box shadows around a rounded box of this item's size, in list order,
// in one picture. `shadows` takes a QML list of GlassShadow.
class GlassBoxShadow : public corvanta::CachedPaintItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
 public:
  using CachedPaintItem::CachedPaintItem;
  QVariant shadows() const { return shadows_value_; }
  void setShadows(const QVariant& shadows);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);

 signals:
  void shadowsChanged();
  void radiusChanged();

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override;
  QRectF pictureRect() const override;
  // Nearest where every shadow is soft (see the definition).
  QSGTexture::Filtering filtering() const override;

 private:
  // How far the shadows reach beyond the box on each side.
  QMarginsF reach() const;
  QVariant shadows_value_;
  QList<QPointer<GlassShadow>> shadows_;
  QList<QMetaObject::Connection> shadow_changed_;
  qreal radius_ = 0;
};

// Where the panel lies over `backdrop` (the layers behind it), kept up to
// date every frame the window animates, for the blur to sample. With
// `drawPicture` (renderers without shaders) it also shows the part of
// `picture` behind it, blurred by blurSigma and clipped to `radius`: the
// picture is laid out as the backdrop shows it, centred and scaled down to
// fit.
class GlassBackdrop : public corvanta::CachedPaintItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
  Q_PROPERTY(QRectF area READ area NOTIFY areaChanged)
  Q_PROPERTY(QUrl picture READ picture WRITE setPicture NOTIFY pictureChanged)
  Q_PROPERTY(qreal blurSigma READ blurSigma WRITE setBlurSigma NOTIFY blurSigmaChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool drawPicture READ drawPicture WRITE setDrawPicture NOTIFY drawPictureChanged)

 public:
  explicit GlassBackdrop(QQuickItem* parent = nullptr);
  QQuickItem* backdrop() const { return backdrop_; }
  void setBackdrop(QQuickItem* backdrop);
  QRectF area() const { return area_; }
  QUrl picture() const { return picture_; }
  void setPicture(const QUrl& picture);
  qreal blurSigma() const { return blur_sigma_; }
  void setBlurSigma(qreal sigma);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool drawPicture() const { return draw_picture_; }
  void setDrawPicture(bool draw);

  // Re-reads the panel's place over the backdrop.
  Q_INVOKABLE void track();

 signals:
  void backdropChanged();
  void areaChanged();
  void pictureChanged();
  void blurSigmaChanged();
  void radiusChanged();
  void drawPictureChanged();

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void watchWindow(QQuickWindow* window);
  QPointer<QQuickItem> backdrop_;
  QRectF area_;
  QUrl picture_;
  qreal blur_sigma_ = 0;
  qreal radius_ = 0;
  bool draw_picture_ = false;
  QPointer<QQuickWindow> watched_;
  QMetaObject::Connection frame_;
};

}  // namespace corvanta
