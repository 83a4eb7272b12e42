/*
 * Paints soft pictures (a highlight, shadows, a blurred backdrop) once and lets the scene graph
 * redraw them cheaply. Each subclass of CachedPaintItem supplies paintPicture; the base's
 * updatePaintNode calls it only while dirty_ is set, crops the result to its painted pixels and
 * uploads it. With shaders, PictureNode then turns the painted rows into rectangles through
 * bandRects, leaving out a circle hidden by another item; the software renderer gets a plain image
 * node. Setters must therefore choose between repaint(), for new pixels, and update(), for new
 * geometry alone.
 */
#include "app/core/ui/glass_panel.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlListReference>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <QSGTextureMaterial>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace corvanta {
namespace {

// Three box widths whose passes approximate a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
  // The ideal width is rounded down to an odd number, as an odd box has a middle pixel, and m of
  // the three boxes take it while the others take the next odd one. For sigma 2 the ideal is 4.12,
  // lower is 3, upper 5 and m is round(1.5) = 2, giving 3, 3, 5.
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) /
                              (-4.0 * lower - 4));
  std::array<int, 3> boxes{};
  for (int i = 0; i < 3; ++i) boxes[std::size_t(i)] = i < m ? lower : upper;
  return boxes;
}

// One running-sum box pass along rows (or columns) of premultiplied pixels,
// with the edge pixels extended.
void boxPass(QImage& image, int radius, bool horizontal, std::vector<QRgb>& line) {
  const int w = image.width();
  const int h = image.height();
  const int n = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  line.resize(std::size_t(n));
  auto at = [&](int l, int i) -> QRgb& {
    return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                      : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
  };
  // The window's sums are updated by one pixel in and one out, so the cost per pixel doesn't grow
  // with the radius. A radius of 0 gives the line back unchanged.
  const int span = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    // The line is copied first because results are written in place; the sums would otherwise take
    // in pixels already blurred.
    for (int i = 0; i < n; ++i) line[std::size_t(i)] = at(l, i);
    auto px = [&](int i) { return line[std::size_t(std::clamp(i, 0, n - 1))]; };
    int sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = -radius; i <= radius; ++i) {
      const QRgb c = px(i);
      sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
    }
    for (int i = 0; i < n; ++i) {
      // Division rounds every channel down alike, so a colour never exceeds its alpha and the
      // pixel stays validly premultiplied.
      at(l, i) = qRgba(sr / span, sg / span, sb / span, sa / span);
      // Moving from i to i + 1 drops the pixel at i - radius and takes in the one at i + radius +
      // 1.
      const QRgb out = px(i - radius);
      const QRgb in = px(i + radius + 1);
      sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
      sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
    }
  }
}

QString localPath(const QUrl& url) {
  // QImage opens resources by a leading colon: qrc:/a/b.png becomes :/a/b.png.
  if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
  return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

struct FrostedPicture {
  QImage blurred;  // at 1 / scale of the picture's logical size
  QSizeF logical;  // the picture's size in logical pixels
};

// Blurred once per picture and sigma for every panel that shows it: blurring
// at a reduced size costs little and loses nothing a blur would keep.
const FrostedPicture& frostedPicture(const QUrl& url, double sigma) {
  // The returned reference lasts only until the next insertion, which may move the entries, so a
  // caller must finish with it before asking for another picture. A picture that fails to load is
  // kept too, with a null `blurred`, and isn't read again.
  static QHash<QString, FrostedPicture> cache;
  const QString key = url.toString() + QLatin1Char('#') + QString::number(sigma);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  FrostedPicture frosted;
  QImage picture(localPath(url));
  if (!picture.isNull()) {
    frosted.logical = QSizeF(picture.size()) / picture.devicePixelRatio();
    // The reduction leaves a sigma of about 4 to blur: sigma 20 shrinks 1000 x 500 to 200 x 100
    // and blurs that by 4. Up to sigma 4 nothing shrinks, and past 32 the factor stays at 8.
    const double scale = std::clamp(sigma / 4, 1.0, 8.0);
    frosted.blurred = picture
                          .scaled((frosted.logical / scale).toSize().expandedTo(QSize(1, 1)),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurImage(frosted.blurred, sigma / scale);
  }
  return *cache.insert(key, frosted);
}

QPainterPath roundedPath(QRectF box, qreal radius) {
  QPainterPath path;
  // A radius above half the shorter side would make the corner arcs overlap, so it is cut to that
  // half.
  const qreal r = std::min({radius, box.width() / 2, box.height() / 2});
  path.addRoundedRect(box, r, r);
  return path;
}

QImage blankPicture(QSizeF size, qreal dpr) {
  // Rounding up keeps a fractional last pixel: 10.3 at a ratio of 1.5 is 15.45, so 16 pixels. With
  // the ratio set on the image, painters work in logical units.
  QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels, and painting over them would blend with garbage.
  image.fill(Qt::transparent);
  return image;
}

// The material of an opaque picture at full opacity. Qt Quick blends every
// item of a window without a depth buffer, opaque or not; this one asks for
// no blending, so a software rasteriser writes its pixels without reading
// what lies below.
class OpaquePictureShader final : public QSGMaterialShader {
 public:
  OpaquePictureShader() {
    setShaderFileName(VertexStage, QStringLiteral(":/Corvanta/Ui/shaders/opaque_picture.vert.qsb"));
    setShaderFileName(FragmentStage,
                      QStringLiteral(":/Corvanta/Ui/shaders/opaque_picture.frag.qsb"));
    // Without this flag the renderer doesn't call updateGraphicsPipelineState, and blending would
    // stay on.
    setFlag(UpdatesGraphicsPipelineState);
  }
  bool updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) override {
    if (!state.isMatrixDirty()) return false;
    // The matrix is 16 floats of 4 bytes. Opacity isn't passed on, so the shader suits full
    // opacity only.
    std::memcpy(state.uniformData()->data(), state.combinedMatrix().constData(), 64);
    return true;
  }
  void updateSampledImage(RenderState& state, int binding, QSGTexture** texture,
                          QSGMaterial* material, QSGMaterial*) override {
    if (binding != 1) return;
    auto* m = static_cast<QSGOpaqueTextureMaterial*>(material);
    QSGTexture* t = m->texture();
    if (!t) return;
    t->setFiltering(m->filtering());
    // Queues the texture's pending upload before the draw that samples it.
    t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    *texture = t;
  }
  bool updateGraphicsPipelineState(RenderState&, GraphicsPipelineState* ps, QSGMaterial*,
                                   QSGMaterial*) override {
    if (!ps->blendEnable) return false;
    ps->blendEnable = false;
    return true;
  }
};

class OpaquePictureMaterial final : public QSGOpaqueTextureMaterial {
 public:
  QSGMaterialType* type() const override {
    // The type's address tells the renderer which materials may share a shader. The inherited type
    // would mix this one with the stock opaque material, whose shader blends.
    static QSGMaterialType type;
    return &type;
  }
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override {
    return new OpaquePictureShader;
  }
};

// A picture drawn as rectangles: its painted rows, less a covered circle.
// Owns its texture.
class PictureNode final : public QSGGeometryNode {
 public:
  // Geometry and materials are members, and no ownership flag is set, so the base node doesn't try
  // to delete them.
  PictureNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&material_);
  }
  void setTexture(QSGTexture* texture) {
    // This frees the former texture, so both materials must be given the new one before anything
    // draws.
    texture_.reset(texture);
    material_.setTexture(texture);
    opaque_.setTexture(texture);
    // Opaque pictures are drawn unblended at full opacity.
    setOpaqueMaterial(texture->hasAlphaChannel() ? nullptr : &opaque_);
    markDirty(DirtyMaterial);
    cover_.bounds = {};  // new rows, and the texture's place in an atlas may differ
  }
  void setFiltering(QSGTexture::Filtering filtering) {
    if (material_.filtering() == filtering) return;
    material_.setFiltering(filtering);
    opaque_.setFiltering(filtering);
    markDirty(DirtyMaterial);
  }
  // The picture over `rect`, whose rows are `rows` (in its pixels), less
  // the circle of `radius` (0 for none) on a grid of `step` through `origin`.
  void setShape(const QRectF& rect, const std::vector<std::pair<int, int>>* rows, QPointF centre,
                qreal radius, QPointF origin, qreal step) {
    // The rows aren't compared: they change only along with a new texture, and setTexture has then
    // emptied the stored bounds, which forces a rebuild.
    if (rect == cover_.bounds && centre == cover_.centre && radius == cover_.hole &&
        origin == cover_.origin && step == cover_.step) {
      return;
    }
    cover_.bounds = rect;
    cover_.centre = centre;
    cover_.hole = radius;
    cover_.origin = origin;
    cover_.step = step;
    const qreal row_height = rows->empty() ? 1 : rect.height() / qreal(rows->size());
    const qreal scale = rows->empty() ? 1 : rect.width() / qreal(pictureWidth(*rows));
    // Gives the widest painted span among the rows a band touches, partly touched rows included.
    // With the top at 10 and rows 0.5 high, a band from 11 to 15 reads rows 2 to 9. Blank rows are
    // skipped, and a band of blank rows gives an empty span.
    cover_.widest = [&](qreal top, qreal bottom) {
      const int n = int(rows->size());
      const int first = std::clamp(int(std::floor((top - rect.top()) / row_height)), 0, n);
      const int last = std::clamp(int(std::ceil((bottom - rect.top()) / row_height)), 0, n);
      int left = std::numeric_limits<int>::max(), right = 0;
      for (int i = first; i < last; ++i) {
        const auto [l, r] = (*rows)[std::size_t(i)];
        if (l >= r) continue;
        left = std::min(left, l);
        right = std::max(right, r);
      }
      if (left >= right) return std::pair<qreal, qreal>(0, 0);
      return std::pair<qreal, qreal>(rect.left() + left * scale, rect.left() + right * scale);
    };
    const std::vector<QPointF> triangles = rectTriangles(bandRects(cover_));
    // The function captured locals by reference, so it must not outlive this call in the stored
    // cover.
    cover_.widest = nullptr;
    geometry_.allocate(int(triangles.size()));
    // In an atlas the texture is only a part of a larger one, so the picture's 0 to 1 is mapped
    // into that part.
    const QRectF uv = texture_ ? texture_->normalizedTextureSubRect() : QRectF(0, 0, 1, 1);
    auto* v = geometry_.vertexDataAsTexturedPoint2D();
    for (const QPointF& p : triangles) {
      const qreal u = (p.x() - rect.left()) / rect.width();
      const qreal t = (p.y() - rect.top()) / rect.height();
      v++->set(float(p.x()), float(p.y()), float(uv.left() + u * uv.width()),
               float(uv.top() + t * uv.height()));
    }
    markDirty(DirtyGeometry);
  }

 private:
  // The picture is cut to what it paints, so its widest row spans it.
  static int pictureWidth(const std::vector<std::pair<int, int>>& rows) {
    int width = 1;
    for (const auto& [l, r] : rows) width = std::max(width, r);
    return width;
  }
  QSGGeometry geometry_;
  QSGTextureMaterial material_;
  OpaquePictureMaterial opaque_;
  std::unique_ptr<QSGTexture> texture_;
  BandCover cover_;
};

}  // namespace

std::vector<std::pair<int, int>> paintedRows(const QImage& image) {
  // Each row is a half-open span of the columns from its first to its last pixel with any alpha:
  // alphas 0, 0, 255, 10, 0 give (2, 4). Transparent gaps inside stay in the span, and a blank row
  // gives (0, 0).
  std::vector<std::pair<int, int>> rows;
  if (image.isNull()) return rows;
  rows.reserve(std::size_t(image.height()));
  if (!image.hasAlphaChannel()) {
    rows.assign(std::size_t(image.height()), {0, image.width()});
    return rows;
  }
  const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied ||
                              image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    int first = 0;
    while (first < argb.width() && qAlpha(line[first]) == 0) ++first;
    int end = argb.width();
    while (end > first && qAlpha(line[end - 1]) == 0) --end;
    rows.emplace_back(first < end ? first : 0, first < end ? end : 0);
  }
  return rows;
}

QRect paintedBounds(const QImage& image) {
  int top = -1, bottom = -1, left = std::numeric_limits<int>::max(), right = 0;
  const std::vector<std::pair<int, int>> rows = paintedRows(image);
  for (int y = 0; y < int(rows.size()); ++y) {
    const auto [first, end] = rows[std::size_t(y)];
    if (first >= end) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, end);
  }
  // No painted row at all gives an empty rectangle, which updatePaintNode takes as nothing to
  // draw.
  if (top < 0) return {};
  return QRect(left, top, right - left, bottom - top + 1);
}

namespace {

// Grows the last rectangle down when the band below spans the same columns.
void addBand(std::vector<QRectF>& rects, qreal left, qreal right, qreal top, qreal bottom) {
  if (!rects.empty()) {
    QRectF& last = rects.back();
    // The match is exact on purpose of coverage: a miss leaves two rectangles where one would do,
    // over the same area.
    if (last.left() == left && last.right() == right && last.bottom() == top) {
      last.setBottom(bottom);
      return;
    }
  }
  rects.emplace_back(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

// Walks the box in bands between grid lines and cuts each into at most two pieces, left and right
// of the hole. Cells fully in the hole are added to `inside` when it is given; that list is
// appended to, not cleared.
std::vector<QRectF> bandRects(const BandCover& cover, std::vector<QRectF>* inside) {
  std::vector<QRectF> rects;
  const QRectF& box = cover.bounds;
  // Written as a negation so that a NaN step is refused along with zero and negative ones; none of
  // them would carry the loop downwards.
  if (box.isEmpty() || !cover.widest || !(cover.step > 0)) return rects;
  const qreal step = cover.step;
  // Snap a coordinate to the grid line at or before it, or at or after it: with origin 1 and step
  // 4, 10 goes down to 9 and up to 13.
  auto down = [step](qreal v, qreal o) { return o + std::floor((v - o) / step) * step; };
  auto up = [step](qreal v, qreal o) { return o + std::ceil((v - o) / step) * step; };
  // The pieces of the band above, to grow instead of starting new ones.
  std::size_t above_first = 0;
  std::vector<std::pair<qreal, qreal>> above, pieces;
  // NaN equals nothing, so the first band can't be taken for a continuation.
  qreal above_bottom = std::numeric_limits<qreal>::quiet_NaN();
  qreal top = cover.reachGrid ? down(box.top(), cover.origin.y()) : box.top();
  while (top < box.bottom()) {
    // The next grid line below, or the box's bottom edge; a top a rounding
    // error short of a line counts as on it.
    qreal bottom =
        cover.origin.y() + (std::floor((top - cover.origin.y()) / step + 1e-6) + 1) * step;
    // With reachGrid the last band keeps its full height and may pass the box's edge; otherwise it
    // is cut there.
    if (!cover.reachGrid) bottom = std::min(bottom, box.bottom());
    auto [left, right] = cover.widest(std::max(top, box.top()), std::min(bottom, box.bottom()));
    pieces.clear();
    if (left < right) {
      if (cover.reachGrid) {
        left = down(left, cover.origin.x());
        right = up(right, cover.origin.x());
      } else {
        left = std::max(left, box.left());
        right = std::min(right, box.right());
      }
      // The hole's chord along the band's row farthest from its centre is
      // the narrowest: what lies between its ends lies inside the circle
      // on every row of the band.
      const QPointF c = cover.centre;
      const qreal far = std::max(std::abs(top - c.y()), std::abs(bottom - c.y()));
      // Equal ends mean no hole; they stay so unless the whole band lies within the circle's
      // height.
      qreal hole_left = right, hole_right = right;
      if (cover.hole > 0 && top >= c.y() - cover.hole && bottom <= c.y() + cover.hole &&
          far < cover.hole) {
        // For a circle of 10 about (0, 0) and the band from 0 to 4, far is 4 and half is 9.17; on
        // a grid of 4 through 0 the hole runs from -8 to 8. A span from -12 to 12 then leaves -12
        // to -8 and 8 to 12.
        const qreal half = std::sqrt(cover.hole * cover.hole - far * far);
        // Both ends are rounded inwards. Rounding outwards would leave out cells that the circle
        // only partly covers.
        hole_left = std::max(left, up(c.x() - half, cover.origin.x()));
        hole_right = std::min(right, down(c.x() + half, cover.origin.x()));
      }
      if (hole_left < hole_right) {
        if (left < hole_left) pieces.emplace_back(left, hole_left);
        if (hole_right < right) pieces.emplace_back(hole_right, right);
        if (inside) addBand(*inside, hole_left, hole_right, top, bottom);
      } else {
        pieces.emplace_back(left, right);
      }
    }
    // A band with the same pieces as the one above stretches those rectangles, which saves
    // vertices. A band without pieces clears `above`, so nothing grows across a gap.
    if (!pieces.empty() && pieces == above && top == above_bottom) {
      for (std::size_t i = 0; i < pieces.size(); ++i) rects[above_first + i].setBottom(bottom);
    } else {
      above_first = rects.size();
      for (const auto& [l, r] : pieces) rects.emplace_back(QPointF(l, top), QPointF(r, bottom));
      above = pieces;
    }
    above_bottom = bottom;
    top = bottom;
  }
  return rects;
}

// Six corners per rectangle, two triangles sharing a diagonal, as the geometry has no index list.
std::vector<QPointF> rectTriangles(const std::vector<QRectF>& rects) {
  std::vector<QPointF> triangles;
  triangles.reserve(6 * rects.size());
  for (const QRectF& r : rects) {
    triangles.insert(triangles.end(), {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomLeft(),
                                       r.topRight(), r.bottomRight()});
  }
  return triangles;
}

std::pair<QPointF, qreal> blockGrid(const QQuickItem& item) {
  const qreal dpr = item.window() ? item.window()->effectiveDevicePixelRatio() : 1;
  // Four device pixels in logical units, so 2 at a ratio of 2. An item at scene x 5 with step 4
  // gets the origin -1, which is scene x 4, a multiple of the step. Only the item's corner is
  // mapped, so the lines match for a moved item but not for a scaled or rotated one.
  const qreal step = 4 / dpr;
  const QPointF at = item.mapToScene(QPointF(0, 0));
  return {QPointF(-std::fmod(at.x(), step), -std::fmod(at.y(), step)), step};
}

void blurImage(QImage& image, double sigma) {
  // Sigma counts the image's own pixels, so callers convert from logical ones first. Zero or less
  // leaves the image as it is.
  if (sigma <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  std::vector<QRgb> line;
  for (const int box : boxesFor(sigma)) {
    // Box widths are odd, so a width of 5 is exactly a radius of 2. A pass along the rows and one
    // along the columns make up one square box.
    boxPass(image, (box - 1) / 2, true, line);
    boxPass(image, (box - 1) / 2, false, line);
  }
}

CachedPaintItem::CachedPaintItem(QQuickItem* parent) : QQuickItem(parent) {
  // Qt Quick calls updatePaintNode only for items with this flag.
  setFlag(ItemHasContents);
}

void CachedPaintItem::repaint() {
  // update() alone schedules a node update but keeps the picture; the flag is what makes
  // updatePaintNode paint again.
  dirty_ = true;
  update();
}

void CachedPaintItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A move without a change of size keeps the picture, since its pixels don't depend on the place.
  if (newGeometry.size() != oldGeometry.size()) repaint();
}

void CachedPaintItem::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Another pixel ratio needs another number of pixels, and a texture belongs to the window that
  // made it.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) repaint();
}

void CachedPaintItem::setCoveredRadius(qreal radius) {
  if (radius == covered_radius_) return;
  covered_radius_ = radius;
  // The hidden circle changes only the triangles, so the picture isn't painted again.
  update();
  emit coveredRadiusChanged();
}

// Runs during the scene graph's synchronisation, with the GUI thread blocked under a threaded
// render loop, which is why it may read the item's fields. It returns the node to keep; where it
// returns null it has deleted the old one itself.
QSGNode* CachedPaintItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const QRectF target = pictureRect();
  if (!window() || target.isEmpty()) {
    delete old;
    dirty_ = true;
    return nullptr;
  }
  // The software renderer draws only its own node kinds.
  const bool software =
      window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  // A new node has no texture yet, so the picture must be made even if nothing has changed.
  if (!old) dirty_ = true;
  QSGTexture* texture = nullptr;
  if (dirty_) {
    dirty_ = false;
    QImage picture = paintPicture(target.size(), window()->effectiveDevicePixelRatio());
    // Only what the picture covers is drawn: a shadow's blur leaves wide
    // margins of nothing.
    const QRect bounds = paintedBounds(picture);
    if (bounds.isEmpty()) {
      drawn_rect_ = {};
      rows_.clear();
      delete old;
      return nullptr;
    }
    // Logical units per picture pixel, taken from the real picture size because that was rounded
    // up. A target 100 wide with 150 pixels gives 0.667, so painted pixels starting at column 30
    // are drawn 20 from its left.
    const qreal sx = target.width() / picture.width();
    const qreal sy = target.height() / picture.height();
    drawn_rect_ = QRectF(target.x() + bounds.x() * sx, target.y() + bounds.y() * sy,
                         bounds.width() * sx, bounds.height() * sy);
    if (bounds != picture.rect()) picture = picture.copy(bounds);
    // Read after the crop, so columns count from the cropped picture's left edge, as PictureNode
    // expects when it scales them.
    rows_ = paintedRows(picture);
    texture = window()->createTextureFromImage(picture);
  } else if (target.topLeft() != drawn_target_.topLeft()) {
    // The target moved but the pixels hold, so the cropped rectangle moves by the same amount.
    drawn_rect_.translate(target.topLeft() - drawn_target_.topLeft());
  }
  drawn_target_ = target;
  if (software) {
    // The cast relies on `old` having been made by this function under the same renderer.
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
      node = window()->createImageNode();
      // Lets the node free its texture when it is given another or is deleted.
      node->setOwnsTexture(true);
    }
    if (texture) node->setTexture(texture);
    node->setFiltering(filtering());
    node->setRect(drawn_rect_);
    return node;
  }
  auto* node = old ? static_cast<PictureNode*>(old) : new PictureNode;
  if (texture) node->setTexture(texture);
  node->setFiltering(filtering());
  // The covering item's anti-aliased edge lets a pixel of what lies below
  // through, and the ring must fit inside the picture.
  const QPointF centre = boundingRect().center();
  const qreal room = std::min({centre.x() - drawn_rect_.left(), drawn_rect_.right() - centre.x(),
                               centre.y() - drawn_rect_.top(), drawn_rect_.bottom() - centre.y()});
  const auto [origin, step] = blockGrid(*this);
  // A covered radius of 20 with 25 of room leaves out a circle of 19; zero or less leaves out
  // nothing. This runs at every update because the grid depends on the item's place in the scene,
  // and setShape returns early if nothing differs.
  node->setShape(drawn_rect_, &rows_, centre, std::min(covered_radius_ - 1, room), origin, step);
  return node;
}

void GlassHighlight::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  repaint();
  emit radiusChanged();
}

QImage GlassHighlight::paintPicture(QSizeF size, qreal dpr) {
  QImage image = blankPicture(size, dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF(0, 0), size);
  // The clip rounds the corners for both fills below.
  painter.setClipPath(roundedPath(box, radius_));
  QLinearGradient light(box.topLeft(), box.bottomRight());
  light.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.1f));
  light.setColorAt(0.42, QColor::fromRgbF(1, 1, 1, 0.015f));
  light.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.018f));
  painter.fillRect(box, light);
  // Centred at (-0.8, -0.72) of the box, where (-1, -1) is the top-left
  // corner and (1, 1) the bottom-right one.
  const QPointF centre(size.width() * (1 - 0.8) / 2, size.height() * (1 - 0.72) / 2);
  QRadialGradient spot(centre, 1.12 * std::min(size.width(), size.height()));
  spot.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.08f));
  spot.setColorAt(0.36, QColor::fromRgbF(1, 1, 1, 0.006f));
  spot.setColorAt(1.0, Qt::transparent);
  painter.fillRect(box, spot);
  return image;
}

void GlassBoxShadow::setShadows(const QVariant& shadows) {
  // The old connections go first; a shadow no longer in the list would otherwise still trigger
  // repaints.
  for (const auto& c : shadow_changed_) disconnect(c);
  shadow_changed_.clear();
  shadows_.clear();
  shadows_value_ = shadows;
  QList<QObject*> objects;
  // The value may be a QML list, a single object or a script array. Entries that are null or not a
  // GlassShadow are dropped below.
  if (shadows.canConvert<QQmlListReference>()) {
    const auto list = shadows.value<QQmlListReference>();
    for (qsizetype i = 0; i < list.count(); ++i) objects.append(list.at(i));
  } else if (auto* one = shadows.value<QObject*>()) {
    objects.append(one);
  } else {
    for (const QVariant& v : shadows.toList()) objects.append(v.value<QObject*>());
  }
  for (QObject* object : objects) {
    auto* shadow = qobject_cast<GlassShadow*>(object);
    if (!shadow) continue;
    shadows_.append(shadow);
    // One signal covers blur, spread, offset and colour alike, as the margins are worked out anew
    // from the shadows at the next paint.
    shadow_changed_.append(connect(shadow, &GlassShadow::changed, this, [this] { repaint(); }));
  }
  repaint();
  emit shadowsChanged();
}

void GlassBoxShadow::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  repaint();
  emit radiusChanged();
}

QMarginsF GlassBoxShadow::reach() const {
  QMarginsF reach;
  for (const auto& shadow : shadows_) {
    if (!shadow) continue;
    // Three sigmas hold nearly all of a Gaussian; a negative spread doesn't reduce the margin.
    // Sigma 4, spread 2 and offset (0, 6) give m = 14, so 14 left and right, 8 above and 20 below.
    // Margins start at 0 and only grow, so a far offset can't make one negative.
    const double m = std::ceil(3 * GlassShadow::sigmaOf(shadow->blurRadius()) +
                               std::max(0.0, shadow->spreadRadius()));
    const QPointF o = shadow->offset();
    reach.setLeft(std::max(reach.left(), m - o.x()));
    reach.setTop(std::max(reach.top(), m - o.y()));
    reach.setRight(std::max(reach.right(), m + o.x()));
    reach.setBottom(std::max(reach.bottom(), m + o.y()));
  }
  return reach;
}

QRectF GlassBoxShadow::pictureRect() const {
  // An empty rectangle makes updatePaintNode drop the node.
  if (shadows_.isEmpty()) return {};
  return boundingRect().marginsAdded(reach());
}

QSGTexture::Filtering GlassBoxShadow::filtering() const {
  // A blurred edge of opacity a rises by at most 0.4 a / sigma from one
  // pixel to the next. Where half of that stays under a level of 8-bit
  // colour, the nearest texel stands for a filtered fetch at any offset or
  // mild scale, at a quarter of its cost on a software rasteriser.
  for (const auto& shadow : shadows_) {
    if (!shadow) continue;
    const double sigma = GlassShadow::sigmaOf(shadow->blurRadius());
    // One shadow that is too sharp for its opacity is enough for linear filtering. At opacity 0.5
    // the left side is 25.5, so a sigma of 10 asks for it and one of 30 doesn't.
    if (0.2 * shadow->color().alphaF() * 255 > sigma) return QSGTexture::Linear;
  }
  return QSGTexture::Nearest;
}

QImage GlassBoxShadow::paintPicture(QSizeF size, qreal dpr) {
  QImage image = blankPicture(size, dpr);
  // Must be the same margins as in pictureRect: they place the item's corner at (left, top) within
  // the picture.
  const QMarginsF r = reach();
  for (const auto& shadow : shadows_) {
    if (!shadow || shadow->color().alpha() == 0) continue;
    const double spread = shadow->spreadRadius();
    const QRectF box = QRectF(QPointF(r.left(), r.top()) + shadow->offset(), this->size())
                           .adjusted(-spread, -spread, spread, spread);
    // Each shadow has a picture of its own, so its blur doesn't smear those drawn before it. Later
    // shadows lie over earlier ones.
    QImage one = blankPicture(size, dpr);
    {
      // The inner block ends this painter before blurImage changes or replaces the image it paints
      // on.
      QPainter painter(&one);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(roundedPath(box, radius_ + spread), shadow->color());
    }
    // The sigma is in logical pixels and the blur counts image pixels, hence the ratio.
    blurImage(one, GlassShadow::sigmaOf(shadow->blurRadius()) * dpr);
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), one);
  }
  return image;
}

GlassBackdrop::GlassBackdrop(QQuickItem* parent) : CachedPaintItem(parent) {}

void GlassBackdrop::setBackdrop(QQuickItem* backdrop) {
  if (backdrop == backdrop_) return;
  backdrop_ = backdrop;
  track();
  emit backdropChanged();
}

void GlassBackdrop::setPicture(const QUrl& picture) {
  if (picture == picture_) return;
  picture_ = picture;
  // While drawing is off the change is only stored; setDrawPicture repaints when it is turned on,
  // so nothing is lost.
  if (draw_picture_) repaint();
  emit pictureChanged();
}

void GlassBackdrop::setBlurSigma(qreal sigma) {
  if (sigma == blur_sigma_) return;
  blur_sigma_ = sigma;
  if (draw_picture_) repaint();
  emit blurSigmaChanged();
}

void GlassBackdrop::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  if (draw_picture_) repaint();
  emit radiusChanged();
}

void GlassBackdrop::setDrawPicture(bool draw) {
  if (draw == draw_picture_) return;
  draw_picture_ = draw;
  repaint();
  emit drawPictureChanged();
}

void GlassBackdrop::track() {
  // The item's box in the backdrop's coordinates, or an empty one without a backdrop. Since this
  // runs for every frame, the early return below keeps a still item from repainting endlessly.
  const QRectF area = backdrop_ ? mapRectToItem(backdrop_, boundingRect()) : QRectF();
  if (area == area_) return;
  area_ = area;
  if (draw_picture_) repaint();
  emit areaChanged();
}

void GlassBackdrop::itemChange(ItemChange change, const ItemChangeData& data) {
  CachedPaintItem::itemChange(change, data);
  // The window is null when the item leaves its scene, and watchWindow then only drops the old
  // connection.
  if (change == ItemSceneChange) watchWindow(data.window);
  if (change == ItemParentHasChanged || change == ItemSceneChange) track();
}

void GlassBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  CachedPaintItem::geometryChange(newGeometry, oldGeometry);
  track();
}

void GlassBackdrop::watchWindow(QQuickWindow* window) {
  if (window == watched_) return;
  disconnect(frame_);
  watched_ = window;
  // An ancestor's move reaches no signal of ours; a frame is when anything
  // can have moved, and an unchanged place costs one mapping.
  if (window) frame_ = connect(window, &QQuickWindow::afterAnimating, this, &GlassBackdrop::track);
}

QImage GlassBackdrop::paintPicture(QSizeF size, qreal dpr) {
  // A null picture has no painted bounds, so the base class draws nothing.
  if (!draw_picture_ || !backdrop_ || picture_.isEmpty()) return {};
  const FrostedPicture& frosted = frostedPicture(picture_, blur_sigma_);
  if (frosted.blurred.isNull()) return {};
  const QSizeF room = backdrop_->size();
  // Fits the whole picture into the backdrop and never enlarges it. A picture of 1600 x 900 in a
  // room of 800 x 600 gets min(1, 0.5, 0.667) = 0.5, is shown at 800 x 450 and starts at (0, 75).
  const double scale = std::min(
      {1.0, room.width() / frosted.logical.width(), room.height() / frosted.logical.height()});
  const QSizeF shown = frosted.logical * scale;
  const QRectF laid(
      QPointF((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2), shown);
  QImage image = blankPicture(size, dpr);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipPath(roundedPath(QRectF(QPointF(0, 0), size), radius_));
  // Moves the layout from the backdrop's coordinates into the item's, so the part behind the item
  // lands in the image. The reduced picture is stretched back to its shown size here, which is why
  // smooth scaling is on.
  painter.drawImage(laid.translated(-area_.topLeft()), frosted.blurred);
  return image;
}

}  // namespace corvanta
