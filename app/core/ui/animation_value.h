#pragma once

#include <QObject>
#include <chrono>

class QVariantAnimation;

namespace corvanta {

// A value from 0 to 1 that runs towards one end over a fixed time, or is set
// directly (a drag). Runs linearly; whoever draws it applies a curve. It is
// stepped by Qt's animation timer, which a shown Qt Quick window drives in
// step with its frames.
class AnimationValue : public QObject {
  Q_OBJECT

 public:
  enum class Status {
    dismissed,  // at 0, not running
    forward,    // running towards 1, or left between the ends while going there
    reverse,    // running towards 0, or left between the ends while going there
    completed,  // at 1, not running
  };
  Q_ENUM(Status)

  // `duration` is the time from 0 to 1, `reverseDuration` from 1 to 0; a run
  // from a point between takes its share of that time.
  AnimationValue(std::chrono::milliseconds duration, std::chrono::milliseconds reverseDuration,
                 QObject* parent = nullptr);
  ~AnimationValue() override;

  double value() const { return value_; }
  Status status() const { return status_; }
  bool running() const;

  // Runs towards 1 (from `from` when given, else from where it is).
  void forward(double from);
  void forward();
  // Runs towards 0 from where it is.
  void reverse();
  // Stops where it is.
  void stop();
  // Stops and jumps to `v` (clamped to 0..1); the status follows the value
  // and the last direction.
  void setValue(double v);

 signals:
  void valueChanged();
  void statusChanged(corvanta::AnimationValue::Status status);

 private:
  void run(double target);
  void assign(double v);
  void setStatus(Status status);
  Status restingStatus() const;

  std::chrono::milliseconds duration_;
  std::chrono::milliseconds reverse_duration_;
  QVariantAnimation* animation_;
  double value_ = 0.0;
  bool forward_direction_ = true;
  Status status_ = Status::dismissed;
};

}  // namespace corvanta
