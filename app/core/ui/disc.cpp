#include "app/core/ui/disc.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <cmath>
#include <cstddef>

#include "app/core/ui/material_uniforms.h"

namespace corvanta {
namespace {

// The uniform block of disc.vert and disc.frag (std140).
struct DiscUniforms {
  float matrix[16];
  float opacity;
  float pad0[3];
  float color[4];
  float centre[2];
  float radius;
};
static_assert(offsetof(DiscUniforms, color) == 80);
static_assert(offsetof(DiscUniforms, radius) == 104);

class DiscMaterial : public QSGMaterial {
 public:
  explicit DiscMaterial(bool blended) : blended_(blended) {
    if (blended) setFlag(Blending);
  }
  QSGMaterialType* type() const override {
    static QSGMaterialType blended, opaque;
    return blended_ ? &blended : &opaque;
  }
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
  // Every disc has uniforms of its own: never merged with another.
  int compare(const QSGMaterial* other) const override {
    return this == other ? 0 : (this < other ? -1 : 1);
  }
  DiscUniforms uniforms{};

 private:
  bool blended_;
};

// Qt Quick blends every item of a window without a depth buffer; the
// opaque material's cells are wholly covered, so they are written without
// reading what lies below.
class DiscShader final : public QSGMaterialShader {
 public:
  explicit DiscShader(bool blended) : blended_(blended) {
    setShaderFileName(VertexStage, QStringLiteral(":/Corvanta/Ui/shaders/disc.vert.qsb"));
    setShaderFileName(FragmentStage, QStringLiteral(":/Corvanta/Ui/shaders/disc.frag.qsb"));
    if (!blended) setFlag(UpdatesGraphicsPipelineState);
  }
  bool updateUniformData(RenderState& state, QSGMaterial* material, QSGMaterial*) override {
    return writeUniforms(state, static_cast<DiscMaterial*>(material)->uniforms);
  }
  bool updateGraphicsPipelineState(RenderState&, GraphicsPipelineState* ps, QSGMaterial*,
                                   QSGMaterial*) override {
    if (blended_ || !ps->blendEnable) return false;
    ps->blendEnable = false;
    return true;
  }

 private:
  bool blended_;
};

QSGMaterialShader* DiscMaterial::createShader(QSGRendererInterface::RenderMode) const {
  return new DiscShader(blended_);
}

class CellsNode final : public QSGGeometryNode {
 public:
  CellsNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&blended_);
  }
  // Cells that the disc covers wholly are drawn unblended at full opacity.
  void setOpaque(bool opaque) {
    if (opaque == (opaqueMaterial() != nullptr)) return;
    setOpaqueMaterial(opaque ? &opaque_ : nullptr);
    markDirty(DirtyMaterial);
  }
  void setCells(const std::vector<QRectF>& cells) {
    const std::vector<QPointF> triangles = rectTriangles(cells);
    geometry_.allocate(int(triangles.size()));
    auto* v = geometry_.vertexDataAsTexturedPoint2D();
    for (const QPointF& p : triangles) {
      v++->set(float(p.x()), float(p.y()), float(p.x()), float(p.y()));
    }
    markDirty(DirtyGeometry);
  }
  void setUniforms(const DiscUniforms& u) {
    blended_.uniforms = u;
    opaque_.uniforms = u;
    markDirty(DirtyMaterial);
  }

 private:
  QSGGeometry geometry_;
  DiscMaterial blended_{true};
  DiscMaterial opaque_{false};
};

class DiscNode final : public QSGNode {
 public:
  DiscNode() {
    appendChildNode(&inside_);
    appendChildNode(&edge_);
  }
  ~DiscNode() override {
    removeChildNode(&inside_);
    removeChildNode(&edge_);
  }
  void setShape(QSizeF size, QPointF origin, qreal step) {
    if (size == size_ && origin == origin_ && step == step_) return;
    size_ = size;
    origin_ = origin;
    step_ = step;
    const qreal radius = std::min(size.width(), size.height()) / 2;
    const DiscCells cells =
        discCells(QPointF(size.width() / 2, size.height() / 2), radius, origin, step);
    inside_.setCells(cells.inside);
    edge_.setCells(cells.edge);
  }
  void setColor(const QColor& color, QSizeF size) {
    DiscUniforms u{};
    premultiplied(color, u.color);
    u.centre[0] = float(size.width() / 2);
    u.centre[1] = float(size.height() / 2);
    u.radius = float(std::min(size.width(), size.height()) / 2);
    inside_.setUniforms(u);
    edge_.setUniforms(u);
    inside_.setOpaque(color.alpha() == 255);
  }

 private:
  CellsNode inside_;
  CellsNode edge_;
  QSizeF size_;
  QPointF origin_;
  qreal step_ = 0;
};

}  // namespace

DiscCells discCells(QPointF centre, qreal radius, QPointF origin, qreal step) {
  DiscCells cells;
  if (!(radius > 0)) return cells;
  // A pixel is touched while its centre lies within half a pixel beyond the
  // edge, and wholly covered from half a pixel inside it.
  const qreal reach = radius + 0.5;
  BandCover cover;
  cover.bounds = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
  cover.widest = [=](qreal top, qreal bottom) {
    const qreal dy =
        top > centre.y() ? top - centre.y() : (bottom < centre.y() ? centre.y() - bottom : 0);
    if (dy >= reach) return std::pair<qreal, qreal>(0, 0);
    const qreal half = std::sqrt(reach * reach - dy * dy);
    return std::pair<qreal, qreal>(centre.x() - half, centre.x() + half);
  };
  cover.reachGrid = true;
  cover.centre = centre;
  cover.hole = radius - 0.5;
  cover.step = step;
  cover.origin = origin;
  cells.edge = bandRects(cover, &cells.inside);
  return cells;
}

void Disc::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  repaint();  // the software renderer's picture; shaders take the colour as it is
  emit colorChanged();
}

QImage Disc::paintPicture(QSizeF size, qreal dpr) {
  QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  const qreal d = std::min(size.width(), size.height());
  painter.drawEllipse(QRectF((size.width() - d) / 2, (size.height() - d) / 2, d, d));
  return image;
}

QSGNode* Disc::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
  if (!window() || width() <= 0 || height() <= 0 || color_.alpha() == 0) {
    delete old;
    return nullptr;
  }
  if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    return CachedPaintItem::updatePaintNode(old, data);
  }
  auto* node = old ? static_cast<DiscNode*>(old) : new DiscNode;
  const auto [origin, step] = blockGrid(*this);
  node->setShape(size(), origin, step);
  node->setColor(color_, size());
  return node;
}

}  // namespace corvanta
