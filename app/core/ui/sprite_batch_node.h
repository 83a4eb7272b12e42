#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <span>
#include <vector>

#include "app/core/ui/season_particles.h"

class QQuickWindow;

namespace corvanta {

// A scene-graph node that draws a fixed number of sprites, all cut from one
// picture (the atlas), in one draw: what a particle layer needs each frame.
// Buffers are sized when the sprite count changes, never per frame.
class SpriteBatchNode {
 public:
  virtual ~SpriteBatchNode() = default;
  // The picture and its cells (in the picture's pixels), indexed by SpriteCell.
  virtual void setAtlas(const QImage& atlas, std::span<const QRectF> cells) = 0;
  // This frame's sprites; their number fixes the buffers' size.
  virtual void setSprites(std::span<const ParticleSprite> sprites) = 0;
  // The area the sprites may cover, in item coordinates.
  virtual void setBounds(const QRectF& bounds) = 0;
  virtual QSGNode* node() = 0;

  // The node that suits the window's renderer: one textured geometry with
  // a per-vertex opacity where custom materials exist (OpenGL, Vulkan, ...),
  // one QPainter sprite call (drawPixmapFragments) on the software renderer,
  // which has no custom materials.
  static SpriteBatchNode* create(QQuickWindow* window);
  static SpriteBatchNode* of(QSGNode* node);
};

}  // namespace corvanta
