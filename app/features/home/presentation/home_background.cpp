/*
 * Composes a picture and a dark gradient into one image. A new source triggers repaint();
 * paintPicture then loads the file suited to the pixel ratio, places it with homeBackgroundRect
 * and lays the shade on top. Layout is in logical units, and only the image's own size is counted
 * in device pixels.
 */
#include "app/features/home/presentation/home_background.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

QString localPath(const QUrl& url) {
  // "qrc:/img/a.png" becomes ":/img/a.png", the form Qt's file classes open. Other non-file
  // addresses give an empty path, which readPicture answers with a null image.
  if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The sharpest copy for this pixel ratio: "name@2x.png" beside "name.png"
// when the screen has two or more device pixels a point.
QImage readPicture(const QString& path, qreal dpr) {
  if (path.isEmpty()) return {};
  if (dpr > 1.5) {
    const QFileInfo info(path);
    const QString sharp = info.path() + QLatin1Char('/') + info.completeBaseName() +
                          QStringLiteral("@2x.") + info.suffix();
    QImage image = QImageReader(sharp).read();
    if (!image.isNull()) {
      // Keeps the logical size equal to the plain copy's: 800x600 pixels are laid out as 400x300.
      // When no sharp copy can be read, the plain file is used.
      image.setDevicePixelRatio(2);
      return image;
    }
  }
  return QImageReader(path).read();
}

}  // namespace

QRectF homeBackgroundRect(QSizeF picture, QSizeF room) {
  if (picture.isEmpty() || room.isEmpty()) return {};
  // The 1.0 prevents enlarging. A 400x200 picture in a 200x200 room gets min(1, 0.5, 1) = 0.5 and
  // is shown as 200x100 at (0, 50).
  const qreal scale =
      std::min({1.0, room.width() / picture.width(), room.height() / picture.height()});
  const QSizeF shown = picture * scale;
  return {QPointF((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2), shown};
}

void paintHomeBackgroundShade(QPainter& painter, const QRectF& box) {
  QLinearGradient shade(box.topLeft(), box.bottomLeft());
  shade.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.02f));
  shade.setColorAt(0.36, Qt::transparent);
  shade.setColorAt(0.72, QColor::fromRgbF(0, 0, 0, 0.18f));
  shade.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.26f));
  painter.fillRect(box, shade);
}

void HomeBackgroundPicture::setSource(const QUrl& source) {
  if (source == source_) return;
  source_ = source;
  repaint();
  emit sourceChanged();
}

QImage HomeBackgroundPicture::paintPicture(QSizeF size, qreal dpr) {
  // The cross-fade's second layer before its first picture: nothing to hold.
  if (source_.isEmpty()) return {};
  const QImage picture = readPicture(localPath(source_), dpr);
  // Rounded up so a fractional edge still has a pixel: 100.5 at ratio 1.5 is 150.75, hence 151.
  const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is created, so that drawing below can use logical coordinates.
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  const QRectF box(QPointF(0, 0), size);
  const QRectF laid =
      picture.isNull()
          ? QRectF()
          : homeBackgroundRect(QSizeF(picture.size()) / picture.devicePixelRatio(), size);
  {
    // The enclosing block ends the painter before the image is converted or returned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!laid.isEmpty()) painter.drawImage(laid, picture);
    paintHomeBackgroundShade(painter, box);
  }
  // Covered edge to edge: no pixel is see-through, so the texture need not
  // be either.
  const bool covers = !laid.isEmpty() && laid.left() <= 0 && laid.top() <= 0 &&
                      laid.right() >= size.width() && laid.bottom() >= size.height();
  return covers ? image.convertToFormat(QImage::Format_RGB32) : image;
}

}  // namespace corvanta
