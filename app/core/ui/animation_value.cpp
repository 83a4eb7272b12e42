#include "app/core/ui/animation_value.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace corvanta {

AnimationValue::AnimationValue(std::chrono::milliseconds duration,
                               std::chrono::milliseconds reverseDuration, QObject* parent)
    : QObject(parent),
      duration_(duration),
      reverse_duration_(reverseDuration),
      animation_(new QVariantAnimation(this)) {
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { assign(v.toDouble()); });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    // Land exactly on the end, whatever the last step was.
    assign(forward_direction_ ? 1.0 : 0.0);
    setStatus(restingStatus());
  });
}

AnimationValue::~AnimationValue() {
  // No signal of a dying value reaches its listeners.
  animation_->disconnect(this);
}

bool AnimationValue::running() const { return animation_->state() == QAbstractAnimation::Running; }

void AnimationValue::forward(double from) {
  stop();
  assign(std::clamp(from, 0.0, 1.0));
  forward();
}

void AnimationValue::forward() { run(1.0); }

void AnimationValue::reverse() { run(0.0); }

void AnimationValue::stop() {
  if (running()) animation_->stop();
}

void AnimationValue::setValue(double v) {
  stop();
  assign(std::clamp(v, 0.0, 1.0));
  setStatus(restingStatus());
}

void AnimationValue::run(double target) {
  stop();
  forward_direction_ = target > 0.5;
  const double distance = std::abs(target - value_);
  const auto full = forward_direction_ ? duration_ : reverse_duration_;
  const int ms = static_cast<int>(std::lround(distance * static_cast<double>(full.count())));
  if (ms <= 0) {
    assign(target);
    setStatus(restingStatus());
    return;
  }
  setStatus(forward_direction_ ? Status::forward : Status::reverse);
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->setDuration(ms);
  animation_->start();
}

void AnimationValue::assign(double v) {
  if (v == value_) return;
  value_ = v;
  emit valueChanged();
}

AnimationValue::Status AnimationValue::restingStatus() const {
  if (value_ <= 0.0) return Status::dismissed;
  if (value_ >= 1.0) return Status::completed;
  return forward_direction_ ? Status::forward : Status::reverse;
}

void AnimationValue::setStatus(Status status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged(status);
}

}  // namespace corvanta
