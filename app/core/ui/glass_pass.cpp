/*
 * Draws a rounded panel from a source item's texture through a custom scene graph node. When any
 * property changes, the item asks for an update, and updatePaintNode then copies its state into
 * the node on the render thread: provider, triangles and uniforms. Before each frame the node
 * fetches the provider's current texture, and the shader class hands that texture and the uniform
 * block to the GPU. The triangles are rebuilt only when the shape or the pixel grid under it
 * changes, so a new colour or a moved source area costs only a uniform write.
 */
#include "app/core/ui/glass_pass.h"

#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTextureProvider>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "app/core/ui/glass_panel.h"
#include "app/core/ui/material_uniforms.h"

namespace corvanta {
namespace {

// The uniform block of glass_pass.vert and glass_backdrop.frag (std140).
struct GlassPassUniforms {
  float matrix[16];
  float opacity;
  float pad0;
  float panelSize[2];
  float origin[2];
  float span[2];
  float radius;
  // std140 starts a vec4 on a multiple of 16 bytes. The radius ends at byte 100, so three floats
  // of padding bring fillColor to 112.
  float pad1[3];
  float fillColor[4];
  float borderColor[4];
  float borderWidth;
  float hole;
};
// The struct is copied to the shader byte for byte, so a field added or moved here must be matched
// in the shaders' block. These checks catch a shift at compile time.
static_assert(offsetof(GlassPassUniforms, panelSize) == 72);
static_assert(offsetof(GlassPassUniforms, fillColor) == 112);
static_assert(offsetof(GlassPassUniforms, hole) == 148);

class GlassPassMaterial final : public QSGMaterial {
 public:
  GlassPassMaterial() { setFlag(Blending); }
  QSGMaterialType* type() const override {
    // One static object gives every panel the same type address, which is how the renderer knows
    // that one shader serves them all.
    static QSGMaterialType type;
    return &type;
  }
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
  // Every panel has uniforms of its own: never merged with another.
  int compare(const QSGMaterial* other) const override {
    return this == other ? 0 : (this < other ? -1 : 1);
  }

  // The provider's texture, read again before each frame; the blank one
  // while the provider has none.
  QSGTexture* texture = nullptr;
  // Owned here, whereas `texture` belongs to its provider and must not be deleted.
  std::unique_ptr<QSGTexture> blank;
  GlassPassUniforms uniforms{};
};

class GlassPassShader final : public QSGMaterialShader {
 public:
  GlassPassShader() {
    setShaderFileName(VertexStage, QStringLiteral(":/Corvanta/Ui/shaders/glass_pass.vert.qsb"));
    setShaderFileName(FragmentStage,
                      QStringLiteral(":/Corvanta/Ui/shaders/glass_backdrop.frag.qsb"));
  }
  bool updateUniformData(RenderState& state, QSGMaterial* material, QSGMaterial*) override {
    return writeUniforms(state, static_cast<GlassPassMaterial*>(material)->uniforms);
  }
  void updateSampledImage(RenderState& state, int binding, QSGTexture** texture,
                          QSGMaterial* material, QSGMaterial*) override {
    if (binding != 1) return;
    auto* m = static_cast<GlassPassMaterial*>(material);
    QSGTexture* t = m->texture ? m->texture : m->blank.get();
    if (!t) return;
    // Uploads any pending texture data before the draw that samples it.
    t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    *texture = t;
  }
};

QSGMaterialShader* GlassPassMaterial::createShader(QSGRendererInterface::RenderMode) const {
  return new GlassPassShader;
}

class GlassPassNode final : public QSGGeometryNode {
 public:
  // Geometry and material are members and no ownership flag is set, so the base node does not
  // delete them. There are no vertices until setShape() allocates them.
  GlassPassNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&material_);
    // Without this flag the renderer would not call preprocess().
    setFlag(UsePreprocess);
  }
  GlassPassMaterial& material() { return material_; }
  void setProvider(QSGTextureProvider* provider) { provider_ = provider; }
  void setBlank(QSGTexture* blank) { material_.blank.reset(blank); }
  bool hasBlank() const { return bool(material_.blank); }
  // The texture is read from its provider, and a layer brought up to date,
  // before each frame, as Qt Quick's own effect nodes do: a layer made or
  // remade after the last sync is drawn all the same.
  void preprocess() override {
    // The provider is held by a QPointer, so one that has been destroyed reads as null and the
    // blank texture takes over.
    QSGTexture* texture = provider_ ? provider_->texture() : nullptr;
    if (texture != material_.texture) {
      material_.texture = texture;
      markDirty(DirtyMaterial);
    }
    if (auto* layer = qobject_cast<QSGDynamicTexture*>(texture)) {
      if (layer->updateTexture()) markDirty(DirtyMaterial);
    }
  }
  void setShape(QSizeF size, qreal radius, qreal hole, QPointF origin, qreal step) {
    if (size == size_ && radius == radius_ && hole == hole_ && origin == origin_ && step == step_) {
      return;
    }
    size_ = size;
    radius_ = radius;
    hole_ = hole;
    origin_ = origin;
    step_ = step;
    // A pixel of fringe holds the anti-aliased edge, which reaches half a
    // pixel beyond the shape.
    const std::vector<QPointF> triangles = glassPassTriangles(size, radius, hole, 1, origin, step);
    geometry_.allocate(int(triangles.size()));
    auto* v = geometry_.vertexDataAsTexturedPoint2D();
    for (const QPointF& p : triangles) {
      // Texture coordinates are the position as a fraction of the panel, so the fringe falls
      // outside 0..1: on a panel 200 wide, x = -1 gives -0.005.
      v++->set(float(p.x()), float(p.y()), float(p.x() / size.width()),
               float(p.y() / size.height()));
    }
    markDirty(DirtyGeometry);
  }

 private:
  QSGGeometry geometry_;
  GlassPassMaterial material_;
  QPointer<QSGTextureProvider> provider_;
  QSizeF size_;
  qreal radius_ = -1;
  qreal hole_ = -1;
  QPointF origin_;
  qreal step_ = 0;
};

}  // namespace

std::vector<QPointF> glassPassTriangles(QSizeF size, qreal radius, qreal hole, qreal fringe,
                                        QPointF origin, qreal step) {
  const qreal w = size.width();
  const qreal h = size.height();
  // Written as a negation so that a NaN size is refused as well.
  if (!(w > 0) || !(h > 0)) return {};
  // A radius beyond half the shorter side makes a pill: 80 on a 100 x 60 box becomes 30.
  const qreal r = std::clamp(radius, qreal(0), std::min(w, h) / 2);
  const qreal reach = r + fringe;
  BandCover cover;
  cover.bounds = QRectF(-fringe, -fringe, w + 2 * fringe, h + 2 * fringe);
  // The row nearest the straight sides is the widest; a corner's arc
  // narrows the rows beyond them.
  cover.widest = [=](qreal top, qreal bottom) {
    // Distance from the band's nearest row to the straight sides, 0 if the band touches them. With
    // w = h = 100, r = 20 and fringe 1, the band from -1 to 3 is 17 beyond; half is sqrt(21 x 21 -
    // 17 x 17) = 12.33, so it spans 7.67 to 92.33. A band between the corners gets half = 21 and
    // spans -1 to 101, the full fringe.
    const qreal beyond = top > h - r ? top - (h - r) : (bottom < r ? r - bottom : 0);
    if (beyond >= reach) return std::pair<qreal, qreal>(0, 0);
    const qreal half = std::sqrt(reach * reach - beyond * beyond);
    return std::pair<qreal, qreal>(r - half, w - r + half);
  };
  // The shader clears what lies beyond the edge.
  cover.reachGrid = true;
  cover.centre = QPointF(w / 2, h / 2);
  cover.hole = hole;
  cover.step = step;
  cover.origin = origin;
  return rectTriangles(bandRects(cover));
}

GlassPass::GlassPass(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  // All the properties share this one signal, so each change schedules a repaint.
  connect(this, &GlassPass::changed, this, &QQuickItem::update);
}

void GlassPass::setSource(QQuickItem* source) {
  if (source == source_) return;
  source_ = source;
  emit changed();
}

QSGNode* GlassPass::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<GlassPassNode*>(old);
  // The old node must be deleted here, since returning null does not free it. Leaving early also
  // keeps setShape() from dividing by a zero size.
  if (width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (!node) node = new GlassPassNode;
  if (!node->hasBlank()) {
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    // Made once for each node, which takes ownership; the texture needs the window's scene graph,
    // so it can't be made in the constructor.
    node->setBlank(window()->createTextureFromImage(blank));
  }
  node->setProvider(source_ && source_->isTextureProvider() ? source_->textureProvider() : nullptr);
  const auto [origin, step] = blockGrid(*this);
  node->setShape(size(), radius_, hole_, origin, step);
  GlassPassMaterial& m = node->material();
  GlassPassUniforms& u = m.uniforms;
  u.panelSize[0] = float(width());
  u.panelSize[1] = float(height());
  u.origin[0] = float(origin_.x());
  u.origin[1] = float(origin_.y());
  u.span[0] = float(span_.x());
  u.span[1] = float(span_.y());
  u.radius = float(radius_);
  premultiplied(fill_color_, u.fillColor);
  premultiplied(border_color_, u.borderColor);
  u.borderWidth = float(border_width_);
  u.hole = float(hole_);
  // setShape() marks only the geometry, and only when it changes; without this mark new uniforms
  // alone might not be uploaded.
  node->markDirty(QSGNode::DirtyMaterial);
  return node;
}

}  // namespace corvanta
