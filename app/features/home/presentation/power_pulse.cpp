/*
 * Computes the pulse drawn around the power button and keeps its time. PowerPulseLoop advances a
 * value from 0 to 1, rests, and repeats while connected and visible; PowerPulsePainter turns a
 * progress, a colour and a button radius into one ring radius and colour. The two classes do not
 * refer to each other, so the value has to be bound to the progress from outside. In the loop,
 * connection changes go through syncPulseLoop() and visibility changes through updateShown(), and
 * both do nothing until the component is complete.
 */
#include "app/features/home/presentation/power_pulse.h"

#include <QEasingCurve>
#include <QQuickWindow>
#include <algorithm>

namespace corvanta {

std::optional<PulseRing> pulseRingAt(qreal t, qreal side, qreal buttonRadius) {
  // Written as a negated range so that NaN is refused as well.
  if (!(t > 0 && t < 1)) return std::nullopt;
  const qreal grow = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
  const qreal fade = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
  const qreal from = buttonRadius + 6;
  const qreal to = side / 2 - 6;
  // With side 200, button radius 60 and t = 0.5, the radius runs from 66 to 94. OutCubic gives
  // 0.875, so it is 90.5; InQuad gives 0.25, so the alpha is 0.22 * 0.75 = 0.165.
  return PulseRing{from + (to - from) * grow, 0.22 * std::clamp<qreal>(1 - fade, 0, 1)};
}

PowerPulsePainter::PowerPulsePainter(QQuickItem* parent) : QQuickItem(parent) {}

void PowerPulsePainter::setProgress(qreal progress) {
  if (qFuzzyCompare(progress, progress_)) return;
  progress_ = progress;
  // The ring is brought up to date before the signal, so a handler of progressChanged already
  // reads the new one.
  updateRing();
  emit progressChanged();
}

void PowerPulsePainter::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  updateRing();
  emit colorChanged();
}

void PowerPulsePainter::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, radius_)) return;
  radius_ = radius;
  updateRing();
  emit radiusChanged();
}

void PowerPulsePainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A mere move leaves the ring as it is, since only the size enters into it.
  if (newGeometry.size() != oldGeometry.size()) updateRing();
}

void PowerPulsePainter::updateRing() {
  const auto ring = pulseRingAt(progress_, std::min(width(), height()), radius_);
  QColor fill = color_;
  fill.setAlphaF(ring ? float(fill.alphaF() * ring->alpha) : 0.0f);
  const qreal radius = ring ? ring->radius : 0;
  // The + 1 is there because qFuzzyCompare is relative and does not work near 0, which is the
  // radius at rest.
  if (qFuzzyCompare(radius + 1, ring_radius_ + 1) && fill == ring_color_) return;
  ring_radius_ = radius;
  ring_color_ = fill;
  emit ringChanged();
}

PowerPulseLoop::PowerPulseLoop(QQuickItem* parent) : QQuickItem(parent) {
  pulse_.setStartValue(0.0);
  pulse_.setEndValue(1.0);
  pulse_.setDuration(kPulseMs);
  connect(&pulse_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { setValue(v.toReal()); });
  connect(&pulse_, &QAbstractAnimation::finished, this, &PowerPulseLoop::handlePulseFinished);
  // 1500 - 1150 = 350 ms of rest, counted from the end of a pulse.
  restart_.setDuration(kPeriodMs - kPulseMs);
  connect(&restart_, &QAbstractAnimation::finished, this, [this] {
    // Only while still shown and connected.
    if (connected_ && seen()) startPulse();
  });
  for (QAbstractAnimation* a :
       {static_cast<QAbstractAnimation*>(&pulse_), static_cast<QAbstractAnimation*>(&restart_)}) {
    connect(a, &QAbstractAnimation::stateChanged, this, [this] {
      // Two animations feed one property, so a state change that leaves the combined answer the
      // same is not announced.
      if (running() == was_running_) return;
      was_running_ = running();
      emit runningChanged();
    });
  }
}

PowerPulseLoop::~PowerPulseLoop() {
  // The animations are members; stopping them first keeps their signals from
  // reaching a half-destroyed item.
  pulse_.disconnect(this);
  restart_.disconnect(this);
}

bool PowerPulseLoop::running() const {
  return pulse_.state() == QAbstractAnimation::Running ||
         restart_.state() == QAbstractAnimation::Running;
}

void PowerPulseLoop::setConnected(bool connected) {
  if (connected == connected_) return;
  connected_ = connected;
  emit connectedChanged();
  syncPulseLoop();
}

void PowerPulseLoop::pulseOnce() {
  // While connected the loop already plays, and a tap must not disturb its rhythm.
  if (connected_ || !seen()) return;
  startPulse();
}

void PowerPulseLoop::componentComplete() {
  QQuickItem::componentComplete();
  syncPulseLoop();
}

void PowerPulseLoop::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) watchWindow(data.window);
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateShown();
}

bool PowerPulseLoop::seen() const {
  const QQuickWindow* w = window();
  // For an item, isVisible() also covers its ancestors; the window's own state has to be asked
  // separately.
  return isComponentComplete() && isVisible() && w && w->isVisible() &&
         w->visibility() != QWindow::Minimized;
}

void PowerPulseLoop::watchWindow(QQuickWindow* window) {
  if (window == watched_) return;
  // The old window's connections go first, or it could still start and stop the loop after the
  // item has moved.
  disconnect(window_visible_);
  disconnect(window_visibility_);
  watched_ = window;
  if (!window) return;
  window_visible_ = connect(window, &QWindow::visibleChanged, this, &PowerPulseLoop::updateShown);
  window_visibility_ =
      connect(window, &QWindow::visibilityChanged, this, &PowerPulseLoop::updateShown);
}

void PowerPulseLoop::syncPulseLoop() {
  if (!isComponentComplete()) return;
  restart_.stop();
  if (connected_ && seen()) {
    // A pulse begun by pulseOnce() just before connecting plays on; handlePulseFinished() then
    // sees the connection and carries on the loop.
    if (pulse_.state() != QAbstractAnimation::Running) startPulse();
    return;
  }
  pulse_.stop();
  setValue(0);
}

void PowerPulseLoop::updateShown() {
  if (!isComponentComplete()) return;
  if (seen()) {
    if (connected_ && !running()) startPulse();
    return;
  }
  // Hidden: nothing plays and nothing waits.
  restart_.stop();
  pulse_.stop();
  setValue(0);
}

void PowerPulseLoop::handlePulseFinished() {
  setValue(0);
  // Disconnected, a single pulse ends here and the value stays at 0.
  if (connected_ && seen()) restart_.start();
}

void PowerPulseLoop::startPulse() {
  restart_.stop();
  // An animation stopped part way does not emit finished, so restarting schedules no extra pulse.
  pulse_.stop();
  setValue(0);
  pulse_.start();
}

void PowerPulseLoop::setValue(qreal value) {
  if (qFuzzyCompare(value + 1, value_ + 1)) return;
  value_ = value;
  emit valueChanged();
}

}  // namespace corvanta
