/*
 * Draws the seasonal particles as a Qt Quick item with one batch node. A change of mode or size
 * rebuilds the particle list and the sprite buffer sized to it; each clock tick stores the time
 * and requests a repaint, and updatePaintNode then computes that moment's sprites and passes them
 * to the node. The atlas travels separately: it is handed over only while atlas_dirty_ is set, so
 * code that replaces the atlas or loses the node has to set that flag.
 */
#include "app/core/ui/season_particle_field.h"

#include <QColor>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

#include "app/core/ui/sprite_batch_node.h"

namespace corvanta {
namespace {

constexpr int kCellPixels = 64;

QString picturePath(SeasonParticleMode mode) {
  switch (mode) {
    case SeasonParticleMode::winter:
      return QStringLiteral(":/corvanta/assets/snowflake_codepen.png");
    case SeasonParticleMode::summer:
      return QStringLiteral(":/corvanta/assets/petal_codepen.png");
    case SeasonParticleMode::summerDark:
      break;
  }
  return {};
}

// A disc of `radius` pixels in the middle of a square cell; `soft` is the
// edge's blur sigma in pixels (a blurred edge, 0.5 for anti-aliasing).
void paintDisc(QImage& image, QRect cell, QColor color, double radius, double soft) {
  const double c = kCellPixels / 2.0;
  for (int y = 0; y < cell.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(cell.top() + y)) + cell.left();
    for (int x = 0; x < cell.width(); ++x) {
      const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
      // The edge of a blurred disc: the normal distribution across it.
      const double cover = 0.5 * std::erfc((r - radius) / (soft * std::sqrt(2.0)));
      // On the rim itself (r == radius) cover is 0.5, which gives alpha 128; inside it climbs
      // towards 255, outside it falls to 0.
      const int a = int(std::lround(std::clamp(cover, 0.0, 1.0) * 255));
      line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
    }
  }
}

}  // namespace

QImage fireflyAtlas(double fieldWidth, std::vector<QRectF>& cells) {
  QImage atlas(kCellPixels * kFireflyCells, kCellPixels, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  cells.clear();
  for (int i = 0; i < kFireflyCells; ++i)
    cells.emplace_back(i * kCellPixels, 0, kCellPixels, kCellPixels);
  const double half = kCellPixels / 2.0;
  // One glow picture serves every firefly, so its blur is the mask's sigma
  // relative to a middle-sized glow, kept inside the cell.
  const double glowRadius = std::max(0.00364 * fieldWidth * 1.165, 3.9);
  const double glowCell = kFireflyGlowOfCell * half;
  // The glow's radius in its cell is 8 pixels. At width 400 sigma is 3.2 / 3.9 * 8, about 6.6;
  // from about 490 on the upper limit (32 - 8) / 3 = 8 holds, so the cell's edge lies three sigmas
  // out, where alpha rounds to 0.
  const double sigma = std::clamp(kFireflyGlowSigmaOfWidth * fieldWidth / glowRadius * glowCell,
                                  0.5, (half - glowCell) / 3);
  const double disc = kFireflyDiscOfCell * half;
  auto cell = [&](int i) { return QRect(i * kCellPixels, 0, kCellPixels, kCellPixels); };
  // Painted in the order of SpriteCell's firefly values, 0 to 3.
  paintDisc(atlas, cell(0), QColor(0xFF, 0xC4, 0x00), glowCell, sigma);
  paintDisc(atlas, cell(1), QColor(0xFF, 0xD5, 0x4F), disc, 0.5);
  paintDisc(atlas, cell(2), QColor(0xFF, 0xF6, 0xB0), disc, 0.5);
  paintDisc(atlas, cell(3), QColor(0, 0, 0), disc, 0.5);
  return atlas;
}

SeasonParticleField::SeasonParticleField(QQuickItem* parent)
    : QQuickItem(parent), clock_([this](int ms) {
        time_ = ms / 1000.0;
        emit timeChanged();
        update();
      }) {
  // Without this flag Qt Quick never calls updatePaintNode.
  setFlag(ItemHasContents);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptTouchEvents(false);
  connect(&clock_, &QAbstractAnimation::stateChanged, this, &SeasonParticleField::runningChanged);
}

SeasonParticleField::~SeasonParticleField() {
  // Stopped first, so no tick reaches a half-destroyed item.
  watchWindow(nullptr);
  clock_.stop();
}

void SeasonParticleField::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit modeChanged();
  // Before completion the picture is left to componentComplete, which loads it once for the final
  // mode.
  if (isComponentComplete()) loadPicture();
  ensureParticles();
  update();
}

bool SeasonParticleField::ready() const {
  return seasonMode() == SeasonParticleMode::summerDark || !picture_.isNull();
}

void SeasonParticleField::setSpritePicture(const QImage& picture) {
  picture_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  rebuildAtlas();
  emit readyChanged();
  update();
}

void SeasonParticleField::loadPicture() {
  // The sprites are a few kilobytes inside the binary: read at once. A
  // picture that fails to load leaves its mode blank, silently.
  const QString path = picturePath(seasonMode());
  // Fireflies pass a null image here: it drops the former mode's picture, and the call still
  // builds their atlas.
  setSpritePicture(path.isEmpty() ? QImage() : QImage(path));
}

void SeasonParticleField::componentComplete() {
  // Goes first, because updateClock returns early until isComponentComplete() is true.
  QQuickItem::componentComplete();
  loadPicture();
  ensureParticles();
  updateClock();
}

// Rebuilds the list only when the mode or the rounded size changed: going from 400.2 to 400.4 wide
// keeps it. An empty box also keeps the last list.
void SeasonParticleField::ensureParticles() {
  const QSizeF box = size();
  if (box.width() <= 0 || box.height() <= 0) return;
  const QSize rounded(int(std::lround(box.width())), int(std::lround(box.height())));
  if (!particles_.empty() && built_mode_ == seasonMode() && built_size_ == rounded) return;
  const bool widthChanged = built_size_.width() != rounded.width();
  built_mode_ = seasonMode();
  built_size_ = rounded;
  particles_ = buildParticles(built_mode_, rounded.width(), rounded.height());
  // Must follow each rebuild, since frameSprites fills this buffer without knowing its length: 24
  // fireflies need 96 entries.
  sprites_.assign(std::size_t(spriteCountFor(built_mode_, particles_.size())), ParticleSprite{});
  // The firefly glow's blur follows the width.
  if (widthChanged && built_mode_ == SeasonParticleMode::summerDark) rebuildAtlas();
  emit particlesChanged();
}

void SeasonParticleField::rebuildAtlas() {
  if (seasonMode() == SeasonParticleMode::summerDark) {
    // The width may still be 0 before layout; ensureParticles builds the atlas again once it is
    // known.
    atlas_ = fireflyAtlas(std::max(width(), 1.0), cells_);
  } else {
    atlas_ = picture_;
    cells_.assign(1, QRectF(QPointF(0, 0), QSizeF(picture_.size())));
  }
  atlas_dirty_ = true;
}

void SeasonParticleField::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) {
    watchWindow(data.window);
    atlas_dirty_ = true;
  }
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateClock();
}

void SeasonParticleField::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A pure move changes nothing, as sprites are placed in the item's own coordinates.
  if (newGeometry.size() == oldGeometry.size()) return;
  ensureParticles();
  update();
}

void SeasonParticleField::watchWindow(QQuickWindow* window) {
  // Returning here keeps the same window from being connected twice.
  if (window == watched_) return;
  disconnect(window_visible_);
  disconnect(window_visibility_);
  watched_ = window;
  if (!window) return;
  window_visible_ =
      connect(window, &QWindow::visibleChanged, this, &SeasonParticleField::updateClock);
  window_visibility_ =
      connect(window, &QWindow::visibilityChanged, this, &SeasonParticleField::updateClock);
}

void SeasonParticleField::updateClock() {
  if (!isComponentComplete()) return;
  QQuickWindow* w = window();
  // A minimized window can still report isVisible(), so its visibility is tested too.
  const bool seen = isVisible() && w && w->isVisible() && w->visibility() != QWindow::Minimized;
  // Paused, not stopped: shown again, the field goes on where it was.
  if (seen) {
    if (clock_.state() == QAbstractAnimation::Paused) {
      clock_.resume();
    } else if (clock_.state() == QAbstractAnimation::Stopped) {
      clock_.start();
    }
  } else if (clock_.state() == QAbstractAnimation::Running) {
    clock_.pause();
  }
}

// Qt calls this while the GUI thread is blocked, so the members can be read and written without a
// lock.
QSGNode* SeasonParticleField::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  SpriteBatchNode* batch = old ? SpriteBatchNode::of(old) : nullptr;
  const QSizeF box = size();
  if (!window() || !ready() || atlas_.isNull() || box.isEmpty() || sprites_.empty()) {
    // Qt takes the null return as no node, so the old one has to be deleted here; the next one
    // starts without an atlas.
    delete old;
    atlas_dirty_ = true;
    return nullptr;
  }
  if (!batch) {
    batch = SpriteBatchNode::create(window());
    atlas_dirty_ = true;
  }
  if (atlas_dirty_) {
    batch->setAtlas(atlas_, cells_);
    atlas_dirty_ = false;
  }
  // Drawn at the painted size; the list stays that of the last usable layout.
  frameSprites(built_mode_, particles_, box.width(), box.height(), time_, picture_.width(),
               picture_.height(), sprites_.data());
  batch->setBounds(QRectF(QPointF(0, 0), box));
  batch->setSprites(sprites_);
  return batch->node();
}

void SeasonParticleField::releaseResources() { atlas_dirty_ = true; }

}  // namespace corvanta
