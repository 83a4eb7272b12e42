#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractAnimation>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <functional>
#include <vector>

#include "app/core/ui/season_particles.h"

namespace corvanta {

// The clock of a particle layer: an endless animation on Qt Quick's
// animation driver, so it ticks with the frames and tests can step it.
class ParticleClock : public QAbstractAnimation {
 public:
  explicit ParticleClock(std::function<void(int)> tick) : tick_(std::move(tick)) {}
  int duration() const override { return -1; }

 protected:
  void updateCurrentTime(int ms) override { tick_(ms); }

 private:
  std::function<void(int)> tick_;
};

// The decorative layer of falling snow, drifting petals or blinking
// fireflies. It fills its box, takes no pointer input and draws every
// frame's sprites in one batched draw. Its clock runs only while the item
// and its window are shown: hidden, it asks for no frames at all.
class SeasonParticleField : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
  // Seconds on the layer's own time line (paused while hidden).
  Q_PROPERTY(double time READ time NOTIFY timeChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)
  Q_PROPERTY(int particleCount READ particleCount NOTIFY particlesChanged)
  // The picture the mode needs is there (fireflies need none).
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

 public:
  enum Mode { Summer, SummerDark, Winter };
  Q_ENUM(Mode)

  explicit SeasonParticleField(QQuickItem* parent = nullptr);
  ~SeasonParticleField() override;

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  double time() const { return time_; }
  bool running() const { return clock_.state() == QAbstractAnimation::Running; }
  int particleCount() const { return int(particles_.size()); }
  bool ready() const;
  const std::vector<SeasonParticle>& particles() const { return particles_; }

  // Overrides the picture of the current mode (tests, failure paths); a null
  // image leaves the mode without a picture, so it draws nothing.
  void setSpritePicture(const QImage& picture);

 signals:
  void modeChanged();
  void timeChanged();
  void runningChanged();
  void particlesChanged();
  void readyChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void releaseResources() override;

 private:
  SeasonParticleMode seasonMode() const { return SeasonParticleMode(int(mode_)); }
  void loadPicture();
  void ensureParticles();
  void rebuildAtlas();
  void watchWindow(QQuickWindow* window);
  void updateClock();

  Mode mode_ = Winter;
  double time_ = 0;
  ParticleClock clock_;
  std::vector<SeasonParticle> particles_;
  SeasonParticleMode built_mode_ = SeasonParticleMode::winter;
  QSize built_size_;
  // Written in place every frame; sized with the particle list.
  std::vector<ParticleSprite> sprites_;
  QImage picture_;
  QImage atlas_;
  std::vector<QRectF> cells_;
  bool atlas_dirty_ = true;
  QPointer<QQuickWindow> watched_;
  QMetaObject::Connection window_visible_;
  QMetaObject::Connection window_visibility_;
};

// The firefly atlas for a field of this width: glow, body, heart and shade
// discs side by side, in their colours. Exposed for tests and the bench.
QImage fireflyAtlas(double fieldWidth, std::vector<QRectF>& cells);

}  // namespace corvanta
