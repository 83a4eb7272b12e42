// The glass panel and the particle sprites drawn by OpenGL (llvmpipe under
// Xvfb): the blur's last pass draws the tint, border and highlight in one
// go, which must look exactly like the separate layers drawn where there is
// no blur; what an opaque disc covers may be left out, small sprites drawn
// as one triangle and the app's window drawn without a depth buffer,
// without changing a pixel; a change behind the glass costs one frame.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/core/ui/disc.h"
#include "app/core/ui/glass_panel.h"
#include "app/core/ui/glass_pass.h"
#include "app/core/ui/sprite_batch_node.h"
#include "corvanta/engine/qt_view_controller.h"

void qml_register_types_Corvanta_Ui();

namespace corvanta {
namespace {

// Over one flat colour a blur changes nothing, so a blurred panel and one
// without blur (the layered path) must give the same pixels.
constexpr char kPanels[] = R"(
    import QtQuick
    import Corvanta.Ui
    Item {
        width: 400; height: 220
        Rectangle { id: scene; anchors.fill: parent; color: "#3A6EA5" }
        component Panel: GlassPanel {
            y: 40
            fixedWidth: 160; fixedHeight: 120
            borderRadius: 30
            fillColor: "#30FFFFFF"
            borderColor: "#90FFFFFF"
            borderWidth: 2
            backdrop: scene
        }
        Panel { objectName: "blurred"; x: 20; blurSigma: 20 }
        Panel { objectName: "layered"; x: 220; blurSigma: 0 }
    })";

int channelGap(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// The largest channel gap between the pixels of `area` in `a` and those
// `shift` pixels to their right in `b`, and where it is.
struct Gap {
  int worst = 0;
  QPoint at;
};
Gap largestGap(const QImage& a, const QImage& b, QRect area, int shift = 0) {
  Gap gap;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const int g = channelGap(a.pixel(x, y), b.pixel(x + shift, y));
      if (g > gap.worst) gap = {g, QPoint(x, y)};
    }
  }
  return gap;
}
Gap gapToTheRight(const QImage& image, QRect area, int shift) {
  return largestGap(image, image, area, shift);
}

class GlEffectsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "glass_panel_gl_test";
    static char* argv[] = {name, nullptr};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    app_ = new QGuiApplication(argc, argv);
    qml_register_types_Corvanta_Ui();
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  // Shows the scene in a window of its size; null when OpenGL is missing.
  std::unique_ptr<QQuickItem> show(const char* qml, QQuickWindow* window = nullptr) {
    QQuickWindow& target = window ? *window : window_;
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/glass_panel_gl_test.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    EXPECT_TRUE(root) << component.errorString().toStdString();
    if (!root) return root;
    target.resize(int(root->width()), int(root->height()));
    root->setParentItem(target.contentItem());
    target.show();
    if (target.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) return {};
    return root;
  }

  static inline QGuiApplication* app_ = nullptr;
  QQmlEngine engine_;
  QQuickWindow window_;
};

TEST_F(GlEffectsTest, OnePassDrawsWhatTheLayersDraw) {
  std::unique_ptr<QQuickItem> root = show(kPanels);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  QQuickWindow& window = window_;
  auto* blurred = root->findChild<QQuickItem*>("blurred");
  auto* blur = blurred ? blurred->findChild<QQuickItem*>("glassBlur") : nullptr;
  ASSERT_TRUE(blur);
  const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(blur->isVisible());

  // Points of the blurred panel (20, 40); the same point of the other is
  // 200 px to the right.
  const struct {
    const char* where;
    int x, y;
  } points[] = {
      {"centre", 100, 100},
      {"highlight, near the top-left corner", 45, 60},
      {"bottom-right", 160, 150},
      {"border, middle of the top edge", 100, 41},
      {"border, middle of the left edge", 21, 100},
      {"outside the rounded corner", 22, 42},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.where);
    const QRgb one = image.pixel(p.x, p.y);
    const QRgb layers = image.pixel(p.x + 200, p.y);
    EXPECT_LE(channelGap(one, layers), 3)
        << std::hex << "one pass " << one << ", layers " << layers;
  }
  // The tint and the border show: neither pass left the flat colour alone.
  const QRgb flat = image.pixel(5, 5);
  EXPECT_GT(channelGap(image.pixel(100, 100), flat), 20);
  EXPECT_GT(channelGap(image.pixel(100, 41), image.pixel(100, 100)), 20);
  EXPECT_EQ(channelGap(image.pixel(22, 42), flat), 0);
}

// Where nothing paces frames, a live layer's wish for a frame of its own
// after each change drew every picture twice. A change behind the glass
// costs one frame, and that frame, as presented, already shows it through
// the blur.
TEST_F(GlEffectsTest, AChangeBehindTheGlassCostsOneFrameThatShowsIt) {
  // In the display's far corner, away from the other tests' windows, which
  // open at its origin: the display is read back below.
  const QRect room = window_.screen()->geometry();
  window_.setPosition(room.right() - 420, room.bottom() - 240);
  std::unique_ptr<QQuickItem> root = show(kPanels);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  auto* scene = root->childItems().value(0);
  ASSERT_TRUE(scene);
  int frames = 0;
  QObject::connect(&window_, &QQuickWindow::frameSwapped, &window_, [&] { ++frames; });
  auto settle = [&] {
    for (int quiet = 0, last = -1; quiet < 4; ++quiet) {
      if (frames != last) quiet = 0;
      last = frames;
      QTest::qWait(100);
    }
  };
  settle();

  // Other windows on a shared display may expose this one and add a frame
  // now and then; the fewest a change took is what the change costs.
  auto fewestFramesForAChange = [&] {
    int fewest = 1 << 20;
    for (const char* colour : {"#C0502A", "#2A8F5C", "#7A3FA0", "#D4A017"}) {
      frames = 0;
      scene->setProperty("color", QColor(colour));
      settle();
      fewest = std::min(fewest, frames);
    }
    return fewest;
  };
  EXPECT_EQ(fewestFramesForAChange(), 1);
  // A panel whose blur starts only now, with layers made only now.
  auto* later = root->findChild<QQuickItem*>("layered");
  ASSERT_TRUE(later);
  later->setProperty("blurSigma", 20);
  settle();
  EXPECT_EQ(fewestFramesForAChange(), 1) << "with a blur started late";
  // What the window shows, read back from the display, not drawn again.
  const QImage shown =
      window_.screen()->grabWindow(window_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());
  EXPECT_LE(channelGap(shown.pixel(100, 100), shown.pixel(300, 100)), 3)
      << std::hex << shown.pixel(100, 100) << " against " << shown.pixel(300, 100);
}

// A round panel with a shadow and an opaque disc over its middle, as the
// power button has: once leaving out what the disc covers, once drawing it
// all. Over a vertical gradient both see the same backdrop.
constexpr char kCovered[] = R"(
    import QtQuick
    import Corvanta.Ui
    Item {
        width: 400; height: 300
        Rectangle {
            id: scene
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#1B3F6B" }
                GradientStop { position: 1; color: "#D9E6F2" }
            }
        }
        component Button: Item {
            property real covered: 0
            y: 80; width: 140; height: 140
            GlassPanel {
                anchors.centerIn: parent
                fixedWidth: 140; fixedHeight: 140
                borderRadius: 70
                blurSigma: 24
                fillColor: "#20FFFFFF"
                borderColor: "#60FFFFFF"
                borderWidth: 1
                backdrop: scene
                coveredRadius: parent.covered
                shadows: GlassShadow { color: Qt.rgba(0, 0, 0, 0.3); offset: Qt.point(0, 12); blurRadius: 24 }
            }
            GlassBoxShadow {
                anchors.fill: disc
                radius: disc.radius
                coveredRadius: parent.covered
                shadows: GlassShadow { color: Qt.rgba(0, 0, 0, 0.2); offset: Qt.point(0, 6); blurRadius: 14 }
            }
            Rectangle {
                id: disc
                anchors.centerIn: parent
                width: 90; height: 90; radius: 45
                color: "#FFF5EE"
                antialiasing: true
            }
        }
        Button { x: 30; covered: 45 }
        Button { x: 230 }
    })";

TEST_F(GlEffectsTest, LeavingOutWhatTheDiscCoversChangesNoPixel) {
  std::unique_ptr<QQuickItem> root = show(kCovered);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  const QImage image = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  // The buttons with their shadows: x 0..200 against 200..400.
  const Gap gap = gapToTheRight(image, QRect(0, 40, 200, 240), 200);
  EXPECT_LE(gap.worst, 2) << "at " << gap.at.x() << ", " << gap.at.y();
  // The shadows show at all: below the glass it is darker than beside it.
  EXPECT_GT(channelGap(image.pixel(100, 232), image.pixel(5, 232)), 8);
}

// The app's window has no depth buffer and draws back to front; opaque
// and translucent layers, a clip and the blur chain come out the same.
TEST_F(GlEffectsTest, TheAppsFlatWindowDrawsTheSamePixels) {
  QQuickWindow flat;
  engine::QtViewController::PrepareWindow(flat);
  EXPECT_FALSE(flat.graphicsConfiguration().isDepthBufferEnabledFor2D());
  std::unique_ptr<QQuickItem> with_depth = show(kCovered);
  std::unique_ptr<QQuickItem> without = show(kCovered, &flat);
  if (!with_depth || !without) GTEST_SKIP() << "no OpenGL here";
  const QImage a = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
  const QImage b = flat.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(a.size(), b.size());
  const Gap gap = largestGap(a, b, a.rect());
  EXPECT_LE(gap.worst, 1) << "at " << gap.at.x() << ", " << gap.at.y();
}

// An opaque colour ramp with a white dot in every fourth pixel, so that a
// shifted or filtered copy shows.
QImage rampPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool dot = x % 4 == 1 && y % 4 == 2;
      image.setPixel(x, y, dot ? qRgb(255, 255, 255) : qRgb(2 * x, 2 * y, 90));
    }
  }
  return image;
}

class OpaqueProbe : public CachedPaintItem {
 public:
  using CachedPaintItem::CachedPaintItem;

 protected:
  QImage paintPicture(QSizeF size, qreal dpr) override {
    return rampPicture((size * dpr).toSize());
  }
  QSGTexture::Filtering filtering() const override { return QSGTexture::Nearest; }
};

TEST_F(GlEffectsTest, AnOpaquePictureCoversWhatLiesBelowAndBlendsWhileFaded) {
  QQuickWindow flat;
  engine::QtViewController::PrepareWindow(flat);
  std::unique_ptr<QQuickItem> root =
      show("import QtQuick\nRectangle { width: 200; height: 100; color: \"#FF0000\" }", &flat);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  auto* whole = new OpaqueProbe(root.get());
  auto* faded = new OpaqueProbe(root.get());
  whole->setSize({100, 100});
  faded->setSize({100, 100});
  faded->setX(100);
  faded->setOpacity(0.5);
  const QImage image = flat.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  const QImage picture = rampPicture({100, 100});
  const Gap shown = largestGap(image, picture, QRect(0, 0, 100, 100));
  EXPECT_EQ(shown.worst, 0) << "at " << shown.at.x() << ", " << shown.at.y();
  int worst = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const QRgb p = picture.pixel(x, y);
      const QRgb half = qRgb((qRed(p) + 255) / 2, qGreen(p) / 2, qBlue(p) / 2);
      worst = std::max(worst, channelGap(image.pixel(100 + x, y), half));
    }
  }
  EXPECT_LE(worst, 2);
}

// A disc over a flat colour against QPainter's anti-aliased ellipse: the
// same inside and outside, the edge within what two ways of judging a
// pixel's coverage differ by; opaque, half-transparent and faded.
TEST_F(GlEffectsTest, ADiscLooksLikeAPaintedCircle) {
  QQuickWindow flat;
  engine::QtViewController::PrepareWindow(flat);
  std::unique_ptr<QQuickItem> root = show(R"(
      import QtQuick
      import Corvanta.Ui
      Rectangle {
          width: 360; height: 120; color: "#3A6EA5"
          Disc { x: 10.5; y: 9.25; width: 100; height: 100; color: "#FFFAF6" }
          Disc { x: 130; y: 10; width: 100; height: 100; color: "#80FF0000" }
          Disc { x: 250; y: 10; width: 100; height: 100; color: "#030D1E"; opacity: 0.5 }
      })",
                                          &flat);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  const QImage image = flat.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  QImage painted(image.size(), QImage::Format_RGB32);
  painted.fill(QColor("#3A6EA5"));
  {
    QPainter p(&painted);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFFAF6"));
    p.drawEllipse(QRectF(10.5, 9.25, 100, 100));
    p.setBrush(QColor("#80FF0000"));
    p.drawEllipse(QRectF(130, 10, 100, 100));
    p.setOpacity(0.5);
    p.setBrush(QColor("#030D1E"));
    p.drawEllipse(QRectF(250, 10, 100, 100));
  }
  const QPointF centres[] = {{60.5, 59.25}, {180, 60}, {300, 60}};
  int inside = 0, outside = 0, edge = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      double d = 1e9;
      for (const QPointF& c : centres)
        d = std::min(d, std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y()));
      const int gap = channelGap(image.pixel(x, y), painted.pixel(x, y));
      if (d < 49) {
        inside = std::max(inside, gap);
      } else if (d > 51) {
        outside = std::max(outside, gap);
      } else {
        edge = std::max(edge, gap);
      }
    }
  }
  EXPECT_LE(inside, 1);
  EXPECT_EQ(outside, 0);
  EXPECT_LE(edge, 40);
}

// The shadow picture as GlassBoxShadow draws it, always filtered.
class FilteredShadow : public GlassBoxShadow {
 public:
  using GlassBoxShadow::GlassBoxShadow;

 protected:
  QSGTexture::Filtering filtering() const override { return QSGTexture::Linear; }
};

TEST_F(GlEffectsTest, SoftShadowsLookTheSameSampledNearestAndSharpOnesStayFiltered) {
  std::unique_ptr<QQuickItem> root =
      show("import QtQuick\nRectangle { width: 600; height: 300; color: \"#D9E6F2\" }");
  if (!root) GTEST_SKIP() << "no OpenGL here";
  const struct {
    const char* name;
    double blur_radius;
    double alpha;
  } cases[] = {
      {"the power button's glass", 28, 0.18},
      {"the power button's disc", 18, 0.05},
      {"sharp and dark", 3, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* shadow = new GlassShadow(root.get());
    shadow->setProperty("color", QColor::fromRgbF(0, 0, 0, float(c.alpha)));
    shadow->setProperty("offset", QPointF(0, 18));
    shadow->setProperty("blurRadius", c.blur_radius);
    // At an offset of a fraction of a pixel, in a box scaled down a little
    // as a dialog is when it opens.
    std::vector<QQuickItem*> boxes;
    for (const bool filtered : {false, true}) {
      auto* box = new QQuickItem(root.get());
      box->setSize({300, 300});
      box->setX(filtered ? 300 : 0);
      box->setScale(0.96);
      GlassBoxShadow* s = filtered ? new FilteredShadow(box) : new GlassBoxShadow(box);
      s->setPosition({90.37, 100.61});
      s->setSize({120, 80});
      s->setRadius(20);
      s->setShadows(QVariant::fromValue<QObject*>(shadow));
      boxes.push_back(box);
    }
    const QImage image = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    const Gap gap = gapToTheRight(image, QRect(0, 0, 300, 300), 300);
    EXPECT_LE(gap.worst, 1) << "at " << gap.at.x() << ", " << gap.at.y();
    // The shadow shows at all.
    EXPECT_GT(channelGap(image.pixel(150, 175), image.pixel(5, 5)), 3);
    for (QQuickItem* box : boxes) delete box;
    delete shadow;
  }
}

// One pass of the blur shader along x over a black-to-white step.
constexpr char kBlurStep[] = R"(
    import QtQuick
    Item {
        width: 200; height: 40
        Rectangle {
            id: step
            width: 200; height: 40
            color: "white"
            Rectangle { width: 100; height: 40; color: "black" }
        }
        ShaderEffectSource { id: source; sourceItem: step; hideSource: true; visible: false; smooth: true }
        ShaderEffect {
            objectName: "blur"
            width: 200; height: 40
            readonly property ShaderEffectSource source: source
            readonly property point direction: Qt.point(1, 0)
            readonly property size texelSize: Qt.size(1 / width, 1 / height)
            readonly property point sourceOrigin: Qt.point(0, 0)
            readonly property point sourceSpan: Qt.point(1, 1)
            property real sigma: 6
            fragmentShader: "qrc:/Corvanta/Ui/shaders/gaussian_blur.frag.qsb"
        }
    })";

TEST_F(GlEffectsTest, BlurPassWeighsEveryTapAsAGaussian) {
  std::unique_ptr<QQuickItem> root = show(kBlurStep);
  if (!root) GTEST_SKIP() << "no OpenGL here";
  auto* blur = root->findChild<QQuickItem*>("blur");
  ASSERT_TRUE(blur);
  for (const double sigma : {6.0, 2.5, 11.0}) {
    SCOPED_TRACE(sigma);
    blur->setProperty("sigma", sigma);
    const QImage image = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    // The taps within 3 sigma, each texel weighed by exp(-x^2 / 2 sigma^2)
    // and normalised over the taps, the edge texels extended.
    const int radius = int(std::ceil(3 * sigma));
    for (int x = 80; x < 120; ++x) {
      double sum = 0, total = 0;
      for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-i * i / (2 * sigma * sigma));
        sum += w * (std::clamp(x + i, 0, 199) >= 100 ? 255 : 0);
        total += w;
      }
      EXPECT_NEAR(qGreen(image.pixel(x, 20)), sum / total, 2) << "at x " << x;
    }
  }
}

// Draws the given sprites from the given picture in one batch.
class SpriteProbe : public QQuickItem {
 public:
  SpriteProbe(QQuickItem* parent, QImage picture, std::vector<ParticleSprite> sprites)
      : QQuickItem(parent), picture_(std::move(picture)), sprites_(std::move(sprites)) {
    setFlag(ItemHasContents);
  }
  int indexCount() const { return index_count_; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
    if (old) return old;
    SpriteBatchNode* batch = SpriteBatchNode::create(window());
    const QRectF whole(QPointF(0, 0), QSizeF(picture_.size()));
    batch->setAtlas(picture_, {&whole, 1});
    batch->setSprites(sprites_);
    index_count_ = static_cast<QSGGeometryNode*>(batch->node())->geometry()->indexCount();
    return batch->node();
  }

 private:
  QImage picture_;
  std::vector<ParticleSprite> sprites_;
  int index_count_ = -1;
};

TEST_F(GlEffectsTest, SmallSpritesAsOneTriangleDrawTheSamePixels) {
  std::unique_ptr<QQuickItem> root =
      show("import QtQuick\nRectangle { width: 200; height: 100; color: \"#102030\" }");
  if (!root) GTEST_SKIP() << "no OpenGL here";
  // A soft white disc whose border pixels are clear, and the same with one
  // border pixel barely there, which keeps every sprite two triangles.
  QImage clear(16, 16, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double a = std::clamp(1 - std::hypot(x - 7.5, y - 7.5) / 6.5, 0.0, 1.0);
      const int v = int(std::lround(255 * a));
      clear.setPixel(x, y, qRgba(v, v, v, v));
    }
  }
  QImage marked = clear;
  marked.setPixel(0, 0, qRgba(0, 0, 0, 1));
  // Specks of every small size and turn, and two large sprites.
  std::vector<ParticleSprite> sprites;
  for (int i = 0; i < 40; ++i) {
    const float half = 0.6f + 0.06f * float(i);
    sprites.push_back({5.3f + 9.7f * float(i % 10), 12.4f + 20.1f * float(i / 10), half,
                       i % 3 == 0 ? -half : half, 0.37f * float(i), 0.3f + 0.017f * float(i)});
  }
  sprites.push_back({30, 80, 9, 9, 0.5f, 0.8f});
  sprites.push_back({70, 70, -6, 8, 2.0f, 0.6f});
  const int small = 40;
  auto* one = new SpriteProbe(root.get(), clear, sprites);
  auto* two = new SpriteProbe(root.get(), marked, sprites);
  one->setSize({100, 100});
  two->setSize({100, 100});
  two->setX(100);
  const QImage image = window_.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(one->indexCount(), int(sprites.size()) * 6 - small * 3);
  EXPECT_EQ(two->indexCount(), int(sprites.size()) * 6);
  const Gap gap = gapToTheRight(image, QRect(0, 0, 100, 100), 100);
  EXPECT_LE(gap.worst, 2) << "at " << gap.at.x() << ", " << gap.at.y();
  // The sprites show at all.
  EXPECT_GT(channelGap(image.pixel(30, 80), image.pixel(95, 95)), 60);
}

TEST(GlassPictureTest, PaintedBoundsLeaveOutTransparentMargins) {
  QImage blank(8, 6, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  EXPECT_TRUE(paintedBounds(blank).isEmpty());
  EXPECT_TRUE(paintedBounds(QImage()).isEmpty());

  QImage dots = blank;
  dots.setPixel(3, 1, qRgba(0, 0, 0, 1));
  EXPECT_EQ(paintedBounds(dots), QRect(3, 1, 1, 1));
  dots.setPixel(6, 4, qRgba(10, 10, 10, 200));
  EXPECT_EQ(paintedBounds(dots), QRect(QPoint(3, 1), QPoint(6, 4)));

  QImage opaque(8, 6, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  EXPECT_EQ(paintedBounds(opaque), opaque.rect());
}

// Twice the area of a triangle, signed.
double cross(QPointF a, QPointF b, QPointF c) {
  return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// What a cover of rectangles must do: take in every point of the shape
// outside the hole, never overlap, keep to the grid where it may leave the
// shape, and leave most of the hole out.
struct CoverCheck {
  QRectF bounds;
  std::function<bool(QPointF)> shape;
  QPointF centre;
  double hole = 0;
  bool reach_grid = false;
  QPointF origin;
  double step = 4;
};

void expectCovers(const std::vector<QRectF>& rects, const CoverCheck& c) {
  ASSERT_FALSE(rects.empty());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const QRectF both = rects[i].intersected(rects[j]);
      EXPECT_FALSE(both.width() > 1e-9 && both.height() > 1e-9) << "rectangles " << i << ", " << j;
    }
  }
  auto on_grid = [&](double v, double o) {
    const double k = (v - o) / c.step;
    return std::abs(k - std::round(k)) < 1e-6;
  };
  const QRectF room = c.reach_grid ? c.bounds.adjusted(-c.step, -c.step, c.step, c.step) : c.bounds;
  double area = 0;
  for (const QRectF& r : rects) {
    area += r.width() * r.height();
    EXPECT_TRUE(room.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r)) << r.x() << ", " << r.y();
    if (c.reach_grid) {
      EXPECT_TRUE(on_grid(r.left(), c.origin.x()) && on_grid(r.right(), c.origin.x()) &&
                  on_grid(r.top(), c.origin.y()) && on_grid(r.bottom(), c.origin.y()))
          << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height();
    }
  }
  // The sample points every rectangle takes in, marked on a fine grid.
  const double d = 0.25;
  const int cols = int(std::ceil(c.bounds.width() / d));
  const int lines = int(std::ceil(c.bounds.height() / d));
  std::vector<char> marked(std::size_t(cols) * std::size_t(lines), 0);
  for (const QRectF& r : rects) {
    const int x0 = std::max(0, int(std::ceil((r.left() - c.bounds.left()) / d - 0.5)));
    const int x1 = std::min(cols - 1, int(std::floor((r.right() - c.bounds.left()) / d - 0.5)));
    const int y0 = std::max(0, int(std::ceil((r.top() - c.bounds.top()) / d - 0.5)));
    const int y1 = std::min(lines - 1, int(std::floor((r.bottom() - c.bounds.top()) / d - 0.5)));
    for (int y = y0; y <= y1; ++y) {
      std::fill_n(marked.begin() + std::ptrdiff_t(y) * cols + x0, std::max(0, x1 - x0 + 1), 1);
    }
  }
  auto covered = [&](QPointF p) {
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) {
      return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
    });
  };
  int missed = 0;
  double shape_area = 0;
  for (int j = 0; j < lines; ++j) {
    for (int i = 0; i < cols; ++i) {
      const QPointF p(c.bounds.left() + (i + 0.5) * d, c.bounds.top() + (j + 0.5) * d);
      if (!c.shape(p)) continue;
      shape_area += d * d;
      if (std::hypot(p.x() - c.centre.x(), p.y() - c.centre.y()) < c.hole) continue;
      if (!marked[std::size_t(j) * std::size_t(cols) + std::size_t(i)] && ++missed <= 3) {
        ADD_FAILURE() << "missed " << p.x() << ", " << p.y();
      }
    }
  }
  // A band may overshoot the shape, and the hole's chord, by up to a cell
  // along each edge it crosses.
  const double hole_area = M_PI * c.hole * c.hole;
  const double edges = 2 * (c.bounds.width() + c.bounds.height()) + 2 * M_PI * c.hole;
  EXPECT_LE(area, shape_area - hole_area + edges * c.step);
  if (c.hole > 4 * c.step) {
    EXPECT_FALSE(covered(c.centre));
    EXPECT_LE(area, shape_area - 0.6 * hole_area + edges * c.step);
  }
}

TEST(GlassPictureTest, BandRectanglesCoverAPictureOnceLeavingOutTheHole) {
  // A picture whose rows are a disc's chords (a round shadow), drawn over
  // `rect`, and a whole rectangle.
  const struct {
    const char* name;
    QRectF rect;
    bool disc;
    QPointF centre;
    double hole;
    QPointF origin;
  } cases[] = {
      {"disc, hole, on the grid", QRectF(0, 0, 300, 300), true, {150, 150}, 120, {0, 0}},
      {"disc, hole, off the grid",
       QRectF(-40.5, -22.25, 328, 348),
       true,
       {124, 124},
       99,
       {1.5, 2.7}},
      {"rectangle, small hole", QRectF(10, 20, 400, 90), false, {300, 60}, 12.5, {0, 0}},
      {"rectangle, no hole", QRectF(3.5, 1, 120, 41), false, {60, 20}, 0, {0.5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF mid = c.rect.center();
    const double radius = std::min(c.rect.width(), c.rect.height()) / 2;
    auto in_shape = [&](QPointF p) {
      return !c.disc || std::hypot(p.x() - mid.x(), p.y() - mid.y()) <= radius;
    };
    BandCover cover;
    cover.bounds = c.rect;
    cover.widest = [&](qreal top, qreal bottom) {
      if (!c.disc) return std::pair<qreal, qreal>(c.rect.left(), c.rect.right());
      const qreal dy = top > mid.y() ? top - mid.y() : (bottom < mid.y() ? mid.y() - bottom : 0);
      if (dy >= radius) return std::pair<qreal, qreal>(0, 0);
      const qreal half = std::sqrt(radius * radius - dy * dy);
      return std::pair<qreal, qreal>(mid.x() - half, mid.x() + half);
    };
    cover.centre = c.centre;
    cover.hole = c.hole;
    cover.origin = c.origin;
    const std::vector<QRectF> rects = bandRects(cover);
    expectCovers(rects, {c.rect, in_shape, c.centre, c.hole, false, c.origin, 4});
    // Inner band edges lie on the grid, so each band shades whole blocks.
    for (const QRectF& r : rects) {
      for (const double y : {r.top(), r.bottom()}) {
        if (y == c.rect.top() || y == c.rect.bottom()) continue;
        const double k = (y - c.origin.y()) / 4;
        EXPECT_NEAR(k, std::round(k), 1e-6);
      }
    }
    if (!c.disc && c.hole == 0) {
      EXPECT_EQ(rects.size(), 1u);
    }
  }
}

TEST(GlassPictureTest, RectanglesReachTheRasteriserAsRectangles) {
  const std::vector<QRectF> rects = {QRectF(0, 0, 10, 4), QRectF(12.5, 4, 3.25, 8)};
  const std::vector<QPointF> t = rectTriangles(rects);
  ASSERT_EQ(t.size(), 12u);
  for (std::size_t i = 0; i < t.size(); i += 6) {
    // The second triangle shares the first's last two corners, winds the
    // same way, and the four corners are the rectangle's.
    EXPECT_EQ(t[i + 2], t[i + 3]);
    EXPECT_EQ(t[i + 1], t[i + 4]);
    EXPECT_GT(cross(t[i], t[i + 1], t[i + 2]) * cross(t[i + 3], t[i + 4], t[i + 5]), 0);
    const QRectF& r = rects[i / 6];
    EXPECT_EQ(t[i], r.topLeft());
    EXPECT_EQ(t[i + 1], r.topRight());
    EXPECT_EQ(t[i + 2], r.bottomLeft());
    EXPECT_EQ(t[i + 5], r.bottomRight());
  }
}

// Signed distance to a rounded box of size w x h and corner radius r.
double roundedBoxDistance(QPointF p, double w, double h, double r) {
  const double qx = std::abs(p.x() - w / 2) - (w / 2 - r);
  const double qy = std::abs(p.y() - h / 2) - (h / 2 - r);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

TEST(GlassPictureTest, GlassPassCoversTheShapeAndItsEdgeOnceLeavingOutTheHole) {
  const struct {
    const char* name;
    QSizeF size;
    double radius;
    double hole;
    QPointF origin;
  } cases[] = {
      {"power button", {248, 248}, 124, 99, {-3, -0.012}},
      {"round, no hole", {140, 140}, 70, 0, {0, 0}},
      {"rounded box", {160, 120}, 30, 0, {-1.5, -2.5}},
      {"pill", {92, 44}, 22, 0, {-2, 0}},
      {"square corners", {100, 60}, 0, 0, {0, 0}},
      {"hole in a box that is not round", {200, 120}, 20, 40, {-0.5, -0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QPointF> t = glassPassTriangles(c.size, c.radius, c.hole, 1, c.origin, 4);
    ASSERT_EQ(t.size() % 6, 0u);
    std::vector<QRectF> rects;
    for (std::size_t i = 0; i < t.size(); i += 6) rects.emplace_back(t[i], t[i + 5]);
    const double w = c.size.width();
    const double h = c.size.height();
    // Every point the shader may draw, up to half a pixel beyond the edge.
    auto in_shape = [&](QPointF p) { return roundedBoxDistance(p, w, h, c.radius) < 0.5; };
    expectCovers(rects, {QRectF(-1, -1, w + 2, h + 2), in_shape, QPointF(w / 2, h / 2), c.hole,
                         true, c.origin, 4});
  }
}

TEST(GlassPictureTest, DiscCellsCoverTheDiscOnceAndTheInsideWholly) {
  const struct {
    QPointF centre;
    double radius;
    QPointF origin;
  } cases[] = {{{100, 100}, 100, {0, 0}}, {{50.25, 60.5}, 37.3, {-1.5, 2.25}}, {{3, 3}, 2, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const DiscCells cells = discCells(c.centre, c.radius, c.origin, 4);
    std::vector<QRectF> all = cells.inside;
    all.insert(all.end(), cells.edge.begin(), cells.edge.end());
    const double reach = c.radius + 0.5;
    const QRectF box(c.centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    auto in_disc = [&](QPointF p) {
      return std::hypot(p.x() - c.centre.x(), p.y() - c.centre.y()) < reach;
    };
    expectCovers(all, {box, in_disc, c.centre, 0, true, c.origin, 4});
    // Every point of an inside cell is wholly covered by the disc.
    for (const QRectF& r : cells.inside) {
      for (const QPointF p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        EXPECT_LE(std::hypot(p.x() - c.centre.x(), p.y() - c.centre.y()), c.radius - 0.5 + 1e-9);
      }
    }
    if (c.radius > 20) {
      double area = 0;
      for (const QRectF& r : cells.inside) area += r.width() * r.height();
      EXPECT_GT(area, 0.75 * M_PI * c.radius * c.radius);
    }
  }
}

}  // namespace
}  // namespace corvanta
