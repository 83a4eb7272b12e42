// The glass panel drawn by OpenGL (llvmpipe under Xvfb): its blur's last
// pass draws the tint, border and highlight in one go, which must look
// exactly like the separate layers drawn where there is no blur.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>
#include <memory>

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

TEST(GlassPanelGlTest, OnePassDrawsWhatTheLayersDraw) {
  int argc = 1;
  char name[] = "glass_panel_gl_test";
  char* argv[] = {name, nullptr};
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  qml_register_types_Corvanta_Ui();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(kPanels, QUrl(QStringLiteral("qrc:/glass_panel_gl_test.qml")));
  std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  QQuickWindow window;
  window.resize(400, 220);
  root->setParentItem(window.contentItem());
  window.show();
  if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
    GTEST_SKIP() << "no OpenGL here";
  }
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

}  // namespace
}  // namespace corvanta
