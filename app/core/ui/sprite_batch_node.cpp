/*
 * Draws many sprites cut from one atlas in a single draw, through one of two nodes that create()
 * picks by the window's graphics API. The geometry node writes each sprite as vertices and draws
 * them with the material and shader defined here; the painter node writes each as a pixmap
 * fragment and draws them in render(). In both, setAtlas has to come before setSprites, because
 * cells are looked up while the sprites are written: changing the atlas alone leaves the old
 * source coordinates in place until the next setSprites.
 */
#include "app/core/ui/sprite_batch_node.h"

#include <QQuickWindow>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <cmath>
#include <cstring>
#include <memory>

namespace corvanta {
namespace {

// Position, texture coordinate and opacity of one corner of a sprite.
struct SpriteVertex {
  // The order and types of these fields have to match spriteAttributes(), which describes them to
  // the renderer by position.
  float x;
  float y;
  float u;
  float v;
  float opacity;
};

// The set and its array are static because QSGGeometry keeps a reference to the set instead of
// copying it. Positions 0, 1 and 2 are the input locations in the vertex shader.
const QSGGeometry::AttributeSet& spriteAttributes() {
  static const QSGGeometry::Attribute attributes[] = {
      QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                      QSGGeometry::PositionAttribute),
      QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                      QSGGeometry::TexCoordAttribute),
      QSGGeometry::Attribute::createWithAttributeType(2, 1, QSGGeometry::FloatType,
                                                      QSGGeometry::UnknownAttribute),
  };
  // Offsets follow from the attribute sizes: position at byte 0, texture coordinate at 8, opacity
  // at 16, with a stride of 20.
  static const QSGGeometry::AttributeSet set = {3, sizeof(SpriteVertex), attributes};
  return set;
}

class SpriteBatchMaterial : public QSGMaterial {
 public:
  // Without this flag the renderer would treat the sprites as opaque and draw their transparent
  // pixels solid, since it cannot see the opacity stored in the vertices.
  SpriteBatchMaterial() { setFlag(Blending); }
  // The address of the static is the identity: materials that return the same one share a shader.
  QSGMaterialType* type() const override {
    static QSGMaterialType type;
    return &type;
  }
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
  // Zero tells the renderer that two materials can share state, which here means the same texture
  // object. The cast holds because only materials of equal type() are compared.
  int compare(const QSGMaterial* other) const override {
    const auto* o = static_cast<const SpriteBatchMaterial*>(other);
    return texture_.get() == o->texture_.get() ? 0 : (texture_.get() < o->texture_.get() ? -1 : 1);
  }
  QSGTexture* texture() const { return texture_.get(); }
  // Takes ownership and deletes the texture held before.
  void setTexture(QSGTexture* texture) { texture_.reset(texture); }

 private:
  std::unique_ptr<QSGTexture> texture_;
};

class SpriteBatchShader : public QSGMaterialShader {
 public:
  SpriteBatchShader() {
    setShaderFileName(VertexStage, QStringLiteral(":/Corvanta/Ui/shaders/sprite_batch.vert.qsb"));
    setShaderFileName(FragmentStage, QStringLiteral(":/Corvanta/Ui/shaders/sprite_batch.frag.qsb"));
  }
  // The uniform block is a 4x4 float matrix in bytes 0 to 63 and the opacity float in bytes 64 to
  // 67; the shaders must declare the same layout. Only the dirty parts are rewritten, and the
  // result says whether the buffer has to be uploaded.
  bool updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) override {
    QByteArray* buffer = state.uniformData();
    bool changed = false;
    if (state.isMatrixDirty()) {
      const QMatrix4x4 m = state.combinedMatrix();
      std::memcpy(buffer->data(), m.constData(), 64);
      changed = true;
    }
    if (state.isOpacityDirty()) {
      // This is the opacity inherited from the scene graph, separate from the per-sprite opacity
      // in the vertices.
      const float opacity = state.opacity();
      std::memcpy(buffer->data() + 64, &opacity, 4);
      changed = true;
    }
    return changed;
  }
  void updateSampledImage(RenderState& state, int binding, QSGTexture** texture,
                          QSGMaterial* material, QSGMaterial*) override {
    // The atlas sits at binding 1; other bindings are left as they are.
    if (binding != 1) return;
    QSGTexture* t = static_cast<SpriteBatchMaterial*>(material)->texture();
    if (!t) return;
    // Queues a pending upload of the image, which has to happen before the draw that samples the
    // texture.
    t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    *texture = t;
  }
};

QSGMaterialShader* SpriteBatchMaterial::createShader(QSGRendererInterface::RenderMode) const {
  return new SpriteBatchShader;
}

// A span only views the caller's memory, so the nodes keep their own copy for later calls.
std::vector<QRectF> copyCells(std::span<const QRectF> cells) {
  return {cells.begin(), cells.end()};
}

// Whether every pixel on the picture's border is fully transparent: then a
// sprite cut from the whole picture may be drawn over a larger shape, whose
// part beyond the sprite's box samples the clamped, clear edge.
bool clearEdge(const QImage& picture) {
  const int w = picture.width();
  const int h = picture.height();
  // An empty picture has no edge to rely on, and returning here also keeps pixel() away from
  // coordinates that do not exist.
  if (w == 0 || h == 0) return false;
  for (int x = 0; x < w; ++x) {
    if (qAlpha(picture.pixel(x, 0)) != 0 || qAlpha(picture.pixel(x, h - 1)) != 0) return false;
  }
  for (int y = 0; y < h; ++y) {
    if (qAlpha(picture.pixel(0, y)) != 0 || qAlpha(picture.pixel(w - 1, y)) != 0) return false;
  }
  return true;
}

// The custom-material path: four vertices per sprite and six indices (two
// triangles), in buffers that are rewritten in place every frame. Where the
// picture's edge is clear, a small sprite is one triangle around its box
// instead: a software rasteriser pays per triangle, and a field is mostly
// specks.
class TexturedSpriteNode final : public QSGGeometryNode, public SpriteBatchNode {
 public:
  explicit TexturedSpriteNode(QQuickWindow* window)
      : window_(window), geometry_(spriteAttributes(), 0, 0, QSGGeometry::UnsignedShortType) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    geometry_.setVertexDataPattern(QSGGeometry::StreamPattern);
    geometry_.setIndexDataPattern(QSGGeometry::StaticPattern);
    setGeometry(&geometry_);
    setMaterial(&material_);
  }
  // The texture goes to the material, which frees the previous one. Cells stay in pixels, and
  // size_ is kept so that cellRect can normalise them.
  void setAtlas(const QImage& atlas, std::span<const QRectF> cells) override {
    QSGTexture* texture = window_->createTextureFromImage(atlas);
    texture->setFiltering(QSGTexture::Linear);
    // The one-triangle outline reaches texture coordinate 2; clamping makes everything past 1
    // repeat the border pixel instead of a second copy of the picture.
    texture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
    texture->setVerticalWrapMode(QSGTexture::ClampToEdge);
    material_.setTexture(texture);
    cells_ = copyCells(cells);
    size_ = atlas.size();
    // With several cells, or one smaller than the picture, coordinates beyond the cell would show
    // neighbouring pixels, so the triangle is limited to a single cell that fills the atlas.
    whole_clear_picture_ = cells_.size() == 1 &&
                           cells_.front() == QRectF(QPointF(0, 0), QSizeF(atlas.size())) &&
                           clearEdge(atlas);
    // Outlines may change with the picture: rebuilt with the next sprites.
    one_triangle_.clear();
    markDirty(DirtyMaterial);
  }
  // First settles the outline of each sprite, then rebuilds the indices if an outline or the count
  // changed, and finally rewrites all vertices. The indices depend on the outlines, so this order
  // matters.
  void setSprites(std::span<const ParticleSprite> sprites) override {
    const std::size_t count = sprites.size();
    bool outlines_changed = one_triangle_.size() != count;
    one_triangle_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const ParticleSprite& s = sprites[i];
      // Both half sizes have to be below the limit: 2.9 by 2.9 is drawn as one triangle, 2 by 3 as
      // two.
      const bool small = whole_clear_picture_ && std::abs(s.halfWidth) < kOneTriangleHalfSize &&
                         std::abs(s.halfHeight) < kOneTriangleHalfSize;
      if (one_triangle_[i] != small) outlines_changed = true;
      one_triangle_[i] = small;
    }
    if (outlines_changed || geometry_.vertexCount() != int(count) * 4) allocate();
    // Corners in units of the half box: the box's four, or a right triangle
    // whose hypotenuse passes through the box's far corner (the fourth
    // vertex then goes unused).
    static constexpr float kBox[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // In these units the hypotenuse is the line x + y = 2, which touches the box at (1, 1). The
    // fourth entry only keeps the stride at four vertices per sprite.
    static constexpr float kTriangle[4][2] = {{-1, -1}, {3, -1}, {-1, 3}, {-1, -1}};
    auto* v = static_cast<SpriteVertex*>(geometry_.vertexData());
    for (std::size_t i = 0; i < count; ++i) {
      const ParticleSprite& s = sprites[i];
      const QRectF cell = cellRect(s.cell);
      const float c = std::cos(s.rotation);
      const float n = std::sin(s.rotation);
      // Each corner is scaled, rotated about the sprite's centre and moved into place. With half
      // sizes 2 and 1, no rotation and centre (10, 20), corner (1, -1) lands at (12, 19). The
      // texture mapping takes -1 to the cell's near edge, 1 to its far edge and 3 to one cell size
      // beyond.
      for (const auto& k : one_triangle_[i] ? kTriangle : kBox) {
        const float dx = k[0] * s.halfWidth;
        const float dy = k[1] * s.halfHeight;
        *v++ = {s.x + c * dx - n * dy, s.y + n * dx + c * dy,
                float(cell.left() + (k[0] + 1) / 2 * cell.width()),
                float(cell.top() + (k[1] + 1) / 2 * cell.height()), s.opacity};
      }
    }
    // The vertices were changed behind the renderer's back, so it has to be told to read them
    // again.
    markDirty(DirtyGeometry);
  }
  // The bounds are not needed here: the vertices themselves say what is covered.
  void setBounds(const QRectF&) override {}
  QSGNode* node() override { return this; }

 private:
  // Below six pixels across, a second triangle costs more than the
  // transparent pixels a single one adds.
  static constexpr float kOneTriangleHalfSize = 3;

  // Every sprite keeps four vertices, so sprite i starts at vertex 4i whatever its outline; only
  // the index count varies. A small sprite followed by a large one gives 8 vertices and the 9
  // indices 0 1 2, 4 5 6 6 5 7. Vertex contents are undefined afterwards until setSprites fills
  // them.
  void allocate() {
    int indices = 0;
    for (const bool small : one_triangle_) indices += small ? 3 : 6;
    geometry_.allocate(int(one_triangle_.size()) * 4, indices);
    quint16* index = geometry_.indexDataAsUShort();
    for (std::size_t i = 0; i < one_triangle_.size(); ++i) {
      // Sixteen-bit indices reach vertex 65535, which is the last vertex of 16384 sprites.
      const auto base = quint16(i * 4);
      if (one_triangle_[i]) {
        for (const int k : {0, 1, 2}) *index++ = quint16(base + k);
      } else {
        for (const int k : {0, 1, 2, 2, 1, 3}) *index++ = quint16(base + k);
      }
    }
  }
  // In normalised texture coordinates.
  QRectF cellRect(SpriteCell cell) const {
    const auto i = std::size_t(cell);
    // An unknown cell or a missing atlas gives an empty rectangle, so all corners of that sprite
    // sample the point (0, 0). Otherwise a cell at (32, 0) of 32 by 32 in a 64 by 32 atlas becomes
    // (0.5, 0, 0.5, 1).
    if (i >= cells_.size() || size_.isEmpty()) return {};
    const QRectF& r = cells_[i];
    return {r.x() / size_.width(), r.y() / size_.height(), r.width() / size_.width(),
            r.height() / size_.height()};
  }

  QQuickWindow* window_;
  // Geometry and material are members, and the node's ownership flags stay unset so that the scene
  // graph does not delete them.
  QSGGeometry geometry_;
  SpriteBatchMaterial material_;
  std::vector<QRectF> cells_;
  QSize size_;
  bool whole_clear_picture_ = false;
  std::vector<bool> one_triangle_;
};

// The software renderer's path: one QPainter sprite call per frame over a
// fragment array that is rewritten in place.
class PainterSpriteNode final : public QSGRenderNode, public SpriteBatchNode {
 public:
  explicit PainterSpriteNode(QQuickWindow* window) : window_(window) {}
  void setAtlas(const QImage& atlas, std::span<const QRectF> cells) override {
    atlas_ = QPixmap::fromImage(atlas);
    cells_ = copyCells(cells);
    markDirty(DirtyMaterial);
  }
  void setSprites(std::span<const ParticleSprite> sprites) override {
    if (fragments_.size() != sprites.size()) fragments_.resize(sprites.size());
    auto* f = fragments_.data();
    for (const ParticleSprite& s : sprites) {
      const auto i = std::size_t(s.cell);
      const QRectF cell = i < cells_.size() ? cells_[i] : QRectF();
      f->x = s.x;
      f->y = s.y;
      f->sourceLeft = cell.left();
      f->sourceTop = cell.top();
      f->width = cell.width();
      f->height = cell.height();
      // The scale stretches the cell to the full sprite: a half width of 8 over a 32 pixel cell
      // gives 0.5. An empty cell gets scale 0, which avoids dividing by zero.
      f->scaleX = cell.isEmpty() ? 0 : 2 * s.halfWidth / cell.width();
      f->scaleY = cell.isEmpty() ? 0 : 2 * s.halfHeight / cell.height();
      // PixmapFragment takes degrees, while the sprites carry radians.
      f->rotation = qRadiansToDegrees(s.rotation);
      f->opacity = s.opacity;
      ++f;
    }
    markDirty(DirtyMaterial);
  }
  void setBounds(const QRectF& bounds) override { bounds_ = bounds; }
  QSGNode* node() override { return this; }

  void render(const RenderState* state) override {
    auto* painter = static_cast<QPainter*>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    // Nothing is drawn until both a picture and sprites have been set.
    if (!painter || atlas_.isNull() || fragments_.empty()) return;
    // The clip goes first: setClipRegion works in the current transform.
    const QRegion* clip = state->clipRegion();
    if (clip && !clip->isEmpty()) painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    // Each fragment's own opacity is multiplied with this one.
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmapFragments(fragments_.data(), int(fragments_.size()), atlas_);
  }
  StateFlags changedStates() const override { return {}; }
  // Promises that drawing stays inside rect(), so the sprites must lie within the area last given
  // to setBounds, which is empty at first.
  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return bounds_; }

 private:
  QQuickWindow* window_;
  QPixmap atlas_;
  std::vector<QRectF> cells_;
  std::vector<QPainter::PixmapFragment> fragments_;
  QRectF bounds_;
};

}  // namespace

// The caller owns the new node until it is added to a scene-graph parent.
SpriteBatchNode* SpriteBatchNode::create(QQuickWindow* window) {
  if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    return new PainterSpriteNode(window);
  }
  return new TexturedSpriteNode(window);
}

// The two bases are unrelated, so only a dynamic cast can cross between them; null or a node of
// another kind gives null.
SpriteBatchNode* SpriteBatchNode::of(QSGNode* node) { return dynamic_cast<SpriteBatchNode*>(node); }

}  // namespace corvanta
