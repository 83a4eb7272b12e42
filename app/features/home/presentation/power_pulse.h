#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QMetaObject>
#include <QPauseAnimation>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <optional>

namespace corvanta {

// One frame of the power button's pulse on a square of side `side` around
// the button of radius R: a filled disc that grows from just outside the
// button to near the square's edge while it fades out.
struct PulseRing {
  qreal radius = 0;
  qreal alpha = 0;  // 0..1, to multiply the colour's own alpha by
};
// Nothing is drawn at t <= 0 or t >= 1.
std::optional<PulseRing> pulseRingAt(qreal t, qreal side, qreal buttonRadius);

// pulseRingAt(progress) for a square of this item's size, as the ring's
// radius and its colour (`color` at the ring's alpha), for a round
// Rectangle centred in the item: the scene graph redraws its geometry each
// frame instead of a picture painted and uploaded again.
class PowerPulsePainter : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // R, the button's radius.
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // 0 when nothing is drawn.
  Q_PROPERTY(qreal ringRadius READ ringRadius NOTIFY ringChanged)
  Q_PROPERTY(QColor ringColor READ ringColor NOTIFY ringChanged)

 public:
  explicit PowerPulsePainter(QQuickItem* parent = nullptr);

  qreal progress() const { return progress_; }
  void setProgress(qreal progress);
  QColor color() const { return color_; }
  void setColor(QColor color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  qreal ringRadius() const { return ring_radius_; }
  QColor ringColor() const { return ring_color_; }

 signals:
  void progressChanged();
  void colorChanged();
  void radiusChanged();
  void ringChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void updateRing();
  qreal progress_ = 0;
  QColor color_ = Qt::white;
  qreal radius_ = 0;
  qreal ring_radius_ = 0;
  QColor ring_color_ = Qt::transparent;
};

// The pulse's clock: one pulse of 1150 ms, value 0..1. While `connected`,
// a new pulse starts 1.5 s after the previous one started; otherwise the
// value rests at 0 and only pulseOnce() plays a single pulse; losing the
// connection stops a running pulse at once.
//
// It runs only while it can be seen: hidden (item, ancestor, window to the
// tray or minimised) it stops with no timer left; shown again while
// connected, it starts a new pulse.
class PowerPulseLoop : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
  // A pulse is playing or the next one is scheduled.
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

 public:
  static constexpr int kPulseMs = 1150;
  static constexpr int kPeriodMs = 1500;

  explicit PowerPulseLoop(QQuickItem* parent = nullptr);
  ~PowerPulseLoop() override;

  bool connected() const { return connected_; }
  void setConnected(bool connected);
  qreal value() const { return value_; }
  bool running() const;

  // The tap's pulse while disconnected: starts one from 0 at once.
  Q_INVOKABLE void pulseOnce();

 signals:
  void connectedChanged();
  void valueChanged();
  void runningChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  bool seen() const;
  void watchWindow(QQuickWindow* window);
  // On creation and on every change of `connected`.
  void syncPulseLoop();
  // On every change of whether the loop can be seen.
  void updateShown();
  void handlePulseFinished();
  void startPulse();
  void setValue(qreal value);

  bool connected_ = false;
  qreal value_ = 0;
  bool was_running_ = false;
  QVariantAnimation pulse_;
  // The wait between one pulse's end and the next one's start.
  QPauseAnimation restart_;
  QPointer<QQuickWindow> watched_;
  QMetaObject::Connection window_visible_;
  QMetaObject::Connection window_visibility_;
};

}  // namespace corvanta
