#pragma once

#include <QtQml/qqmlregistration.h>

#include <QUrl>

#include "app/core/ui/glass_panel.h"

namespace corvanta {

// The home screen's background picture with HomeBackgroundShade laid over
// it, composed once per picture and size into one texture: centred, scaled
// down to fit when larger than the box, never up. Where the picture covers
// the whole box the texture is opaque, so the frame draws it without
// blending, one full-screen layer instead of two.
class HomeBackgroundPicture : public corvanta::CachedPaintItem {
  Q_OBJECT
  QML_ELEMENT
  // An unreadable picture leaves the shade alone over a clear box; no
  // source, nothing at all.
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)

 public:
  using CachedPaintItem::CachedPaintItem;
  QUrl source() const { return source_; }
  void setSource(const QUrl& source);

 signals:
  void sourceChanged();

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override;
  // Painted at its own size and never scaled: each pixel takes its own
  // texel, a quarter of a filtered fetch on a software rasteriser.
  QSGTexture::Filtering filtering() const override { return QSGTexture::Nearest; }

 private:
  QUrl source_;
};

// The picture box over a box of `room`: centred, scaled down to fit, never
// up. Exposed for tests.
QRectF homeBackgroundRect(QSizeF picture, QSizeF room);

// Paints HomeBackgroundShade over `box` (the vertical gradient of black).
void paintHomeBackgroundShade(QPainter& painter, const QRectF& box);

}  // namespace corvanta
