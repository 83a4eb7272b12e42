#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickItem>
#include <QUrl>

namespace corvanta {

// A single-colour SVG glyph (assets/icons) drawn in `color`: the picture's
// alpha is kept and its own colours are replaced. Rasterised at the window's
// pixel ratio whenever the source, colour, size or ratio changes, so it stays
// sharp at every scale and draws on every scene-graph backend.
class TintedIcon : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A file or qrc: URL of an SVG.
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // False when the source could not be read as an SVG.
  Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)

 public:
  explicit TintedIcon(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  QColor color() const { return color_; }
  void setColor(QColor color);
  bool valid() const { return !svg_.isEmpty(); }

 signals:
  void sourceChanged();
  void colorChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void releaseResources() override;

 private:
  void invalidate();

  QUrl source_;
  QByteArray svg_;
  QColor color_ = Qt::white;
  bool dirty_ = true;
};

}  // namespace corvanta
