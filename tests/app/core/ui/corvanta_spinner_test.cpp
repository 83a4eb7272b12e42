#include "app/core/ui/corvanta_spinner.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/core/ui/spinner_arc_painter.h"
#include "stepped_animation_driver.h"

void qml_register_types_Corvanta_Ui();

namespace corvanta {
namespace {

using Painter = SpinnerArcPainter;

using testing::SteppedAnimationDriver;

void ensureApp() {
  static int argc = 1;
  static char name[] = "corvanta_spinner_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// The figure painted at progress p into a side x side image.
QImage paintFigure(double p, QColor color, int side = 400) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Painter(p, color).paint(painter, QSizeF(side, side));
  return image;
}

// The point on the arc's centre line at angle a (radians, clockwise from
// three o'clock), pushed out along the tangent by `ahead` pixels.
QPoint onArc(int side, double a, double ahead = 0) {
  const double stroke = Painter::kStrokeOfWidth * side;
  const double r = (side - stroke) / 2;
  const double c = side / 2.0;
  return QPointF(c + r * std::cos(a) - ahead * std::sin(a),
                 c + r * std::sin(a) + ahead * std::cos(a))
      .toPoint();
}

double alphaAt(const QImage& image, QPoint p) { return image.pixelColor(p).alphaF(); }

TEST(SpinnerArcPainterTest, SegmentAlphasRiseToTheHead) {
  const struct {
    int segment;
    double alpha;
  } cases[] = {
      {0, 0.0023},
      {16, 0.28},
      {33, 0.92},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Painter::segmentAlpha(c.segment), c.alpha, 0.005) << c.segment;
  }
  EXPECT_DOUBLE_EQ(Painter::segmentAlpha(33), 0.92);
  for (int i = 1; i < Painter::kSegments; ++i) {
    EXPECT_GT(Painter::segmentAlpha(i), Painter::segmentAlpha(i - 1)) << i;
  }
}

// What is on screen: each segment's middle carries its alpha in the colour's
// own red, green and blue, whatever the colour's alpha; the head ends in a
// round cap, the tail in a flat end.
TEST(SpinnerArcPainterTest, PaintsTheSegmentsAndARoundHead) {
  ensureApp();
  const int side = 400;
  const double step = Painter::segmentStep();
  const double stroke = Painter::kStrokeOfWidth * side;
  for (const QColor color : {QColor(255, 255, 255), QColor(40, 200, 90, 128)}) {
    SCOPED_TRACE(color.name(QColor::HexArgb).toStdString());
    const QImage image = paintFigure(0, color);
    const Painter painter(0, color);
    for (int i : {4, 16, 25, 33}) {
      const QPoint mid = onArc(side, painter.segmentStart(i) + 0.49 * step);
      EXPECT_NEAR(alphaAt(image, mid), Painter::segmentAlpha(i), 0.01) << "segment " << i;
      if (i < 16) continue;  // too faint for its colour to survive 8-bit rounding
      EXPECT_NEAR(image.pixelColor(mid).red(), color.red(), 4) << "segment " << i;
      EXPECT_NEAR(image.pixelColor(mid).green(), color.green(), 4) << "segment " << i;
    }
    // Past the head's end along the tangent, within half a stroke: the cap.
    const double headEnd = painter.segmentStart(33) + Painter::kSweepOfStep * step;
    EXPECT_NEAR(alphaAt(image, onArc(side, headEnd, 0.3 * stroke)), 0.92, 0.02);
    EXPECT_EQ(alphaAt(image, onArc(side, headEnd, 0.7 * stroke)), 0);
    // Before the tail's start nothing is drawn: a flat end, and the 39 % of
    // the circle beyond the head stays empty.
    EXPECT_EQ(alphaAt(image, onArc(side, painter.segmentStart(0), -0.3 * stroke)), 0);
    EXPECT_EQ(alphaAt(image, onArc(side, headEnd + 0.2 * std::numbers::pi)), 0);
  }
}

TEST(SpinnerArcPainterTest, ProgressTurnsTheFigureClockwise) {
  ensureApp();
  const int side = 400;
  const double pi = std::numbers::pi;
  const struct {
    double progress;
    double tailStart;  // clockwise from three o'clock
  } cases[] = {
      {0.0, -pi / 2},  // twelve o'clock
      {0.25, 0.0},     // three o'clock
      {0.5, pi / 2},   // six o'clock
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    const Painter painter(c.progress, Qt::white);
    EXPECT_NEAR(std::remainder(painter.segmentStart(0) - c.tailStart, 2 * pi), 0, 1e-9);
    const QImage image = paintFigure(c.progress, Qt::white);
    // The head lies 61 % of a turn on from the tail's start.
    const double head = c.tailStart + 2 * pi * Painter::kTailTurns - 0.5 * Painter::segmentStep();
    EXPECT_NEAR(alphaAt(image, onArc(side, head)), 0.92, 0.01);
    // Just before the tail's start (counter-clockwise) lies the empty gap.
    EXPECT_EQ(alphaAt(image, onArc(side, c.tailStart - 0.1)), 0);
  }
}

TEST(SpinnerArcPainterTest, RepaintsOnlyForANewProgressOrColour) {
  const Painter base(0.3, Qt::white);
  EXPECT_FALSE(Painter(0.3, Qt::white).shouldRepaint(base));
  EXPECT_TRUE(Painter(0.31, Qt::white).shouldRepaint(base));
  EXPECT_TRUE(Painter(0.3, QColor(255, 255, 255, 128)).shouldRepaint(base));
}

class CorvantaSpinnerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    ensureApp();
    qml_register_types_Corvanta_Ui();
  }
  void SetUp() override {
    driver_.install();
    window_.resize(200, 200);
    QQmlComponent component(&engine_);
    component.setData(R"(
        import QtQuick
        import Corvanta.Ui
        Item {
            anchors.fill: parent
            Item {
                objectName: "holder"
                CorvantaSpinner { objectName: "spinner"; size: 62; color: "white" }
            }
        })",
                      QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    root_->setParentItem(window_.contentItem());
    spinner_ = root_->findChild<CorvantaSpinner*>("spinner");
    holder_ = root_->findChild<QQuickItem*>("holder");
    ASSERT_TRUE(spinner_ && holder_);
    window_.show();
    settle();
  }
  void TearDown() override {
    root_.reset();
    driver_.uninstall();
  }
  // Qt starts and stops its animation timer from queued calls and the
  // next tick; after these, a running driver means frames are asked for.
  void settle() {
    QCoreApplication::processEvents();
    driver_.step(10);
    QCoreApplication::processEvents();
  }
  bool anyAnimationRunning() const { return driver_.isRunning(); }

  SteppedAnimationDriver driver_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  CorvantaSpinner* spinner_ = nullptr;
  QQuickItem* holder_ = nullptr;
};

TEST_F(CorvantaSpinnerTest, TurnsOncePerOnePointOneSeconds) {
  EXPECT_EQ(spinner_->width(), 62);
  EXPECT_EQ(spinner_->height(), 62);
  ASSERT_TRUE(spinner_->running());
  const double start = spinner_->progress();
  driver_.step(275);
  EXPECT_NEAR(spinner_->progress() - start, 0.25, 0.01);
  driver_.step(825);
  EXPECT_NEAR(spinner_->progress(), start, 0.01);  // a whole turn, and again
  driver_.step(550);
  EXPECT_NEAR(spinner_->progress() - start, 0.5, 0.01);
}

TEST_F(CorvantaSpinnerTest, StopsWhileItOrItsWindowIsHidden) {
  const struct {
    const char* what;
    std::function<void(CorvantaSpinnerTest&)> hide;
    std::function<void(CorvantaSpinnerTest&)> show;
  } cases[] = {
      {"the spinner", [](auto& t) { t.spinner_->setVisible(false); },
       [](auto& t) { t.spinner_->setVisible(true); }},
      {"an ancestor", [](auto& t) { t.holder_->setVisible(false); },
       [](auto& t) { t.holder_->setVisible(true); }},
      {"the window (to the tray)", [](auto& t) { t.window_.hide(); },
       [](auto& t) { t.window_.show(); }},
      {"the window (minimised)", [](auto& t) { t.window_.showMinimized(); },
       [](auto& t) { t.window_.showNormal(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(spinner_->running());
    c.hide(*this);
    settle();
    EXPECT_FALSE(spinner_->running());
    EXPECT_FALSE(anyAnimationRunning());  // no timer, no frames asked for
    const double frozen = spinner_->progress();
    driver_.step(300);
    EXPECT_EQ(spinner_->progress(), frozen);
    c.show(*this);
    settle();
    EXPECT_TRUE(spinner_->running());
    const double shown = spinner_->progress();
    driver_.step(110);
    EXPECT_NE(spinner_->progress(), shown);
  }
}

TEST_F(CorvantaSpinnerTest, StopsWhenRemovedFromTheScene) {
  spinner_->setParentItem(nullptr);
  settle();
  EXPECT_FALSE(spinner_->running());
  EXPECT_FALSE(anyAnimationRunning());
  spinner_->setParentItem(holder_);
  settle();
  EXPECT_TRUE(spinner_->running());
}

}  // namespace
}  // namespace corvanta
