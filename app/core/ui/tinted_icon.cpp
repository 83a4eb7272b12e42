/*
 * Turns SVG bytes into a tinted texture shown by one image node. The setters and the item's change
 * handlers only set dirty_ and request an update; updatePaintNode then rasterises again if the
 * flag is set, and otherwise just reuses the texture. The bytes are kept in memory, so a new size
 * or colour needs no file access.
 */
#include "app/core/ui/tinted_icon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSvgRenderer>
#include <QtDebug>
#include <cmath>

namespace corvanta {

TintedIcon::TintedIcon(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  setImplicitSize(24, 24);
}

void TintedIcon::setSource(const QUrl& source) {
  if (source == source_) return;
  source_ = source;
  svg_.clear();
  QFile file(QQmlFile::urlToLocalFileOrQrc(source));
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray bytes = file.readAll();
    // The bytes are kept only if they parse, so a non-empty svg_ is what valid() reports.
    if (QSvgRenderer(bytes).isValid()) svg_ = std::move(bytes);
  }
  if (svg_.isEmpty() && !source.isEmpty()) {
    qWarning().noquote() << "TintedIcon: not a readable SVG:" << source.toString();
  }
  invalidate();
  emit sourceChanged();
}

void TintedIcon::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  invalidate();
  emit colorChanged();
}

void TintedIcon::invalidate() {
  dirty_ = true;
  update();
}

void TintedIcon::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Moving to another window counts too, since a texture belongs to the window that created it.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) invalidate();
}

void TintedIcon::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) invalidate();
}

QSGNode* TintedIcon::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  const QSizeF box = boundingRect().size();
  // With nothing to draw the node is deleted, and its texture with it.
  if (box.isEmpty() || svg_.isEmpty() || !window()) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    // Replacing the texture now also frees the old one.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // A new node has no texture yet, even if nothing else changed.
    dirty_ = true;
  }
  if (dirty_) {
    dirty_ = false;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    // Rounding up keeps partial pixels: 15 units at ratio 1.25 are 18.75, so 19 pixels.
    QImage glyph(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(svg_).render(&painter, QRectF(QPointF(0, 0), glyph.size()));
    // Keep the glyph's coverage, take our colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(glyph.rect(), color_);
    painter.end();
    node->setTexture(window()->createTextureFromImage(glyph));
  }
  node->setRect(QRectF(QPointF(0, 0), box));
  return node;
}

void TintedIcon::releaseResources() { dirty_ = true; }

}  // namespace corvanta
