/*
 * Drives the season particle field, the glass panel and the demo page through a real QML engine
 * and window, while a stepped driver stands in for wall-clock animation time. A test calls load,
 * which creates a root item, puts it in the shared window and settles the queued work. It then
 * looks up items by objectName, moves the clock with step, and checks either properties or the
 * pixels of a window grab. The fixture owns the current root, so pointers found in it die at the
 * next load.
 */
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <functional>
#include <memory>

#include "app/core/ui/season_particle_field.h"
#include "stepped_animation_driver.h"

// Qt's generated registration function for the QML module, declared by hand in the global
// namespace because the definition lives there.
void qml_register_types_Corvanta_Ui();

namespace corvanta {
namespace {

using testing::SteppedAnimationDriver;

// QGuiApplication keeps references to argc and argv, so they are static and outlive this call. An
// application that already exists is reused, since Qt allows one per process.
void ensureApp() {
  static int argc = 1;
  static char name[] = "home_effects_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

class HomeEffectsTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    ensureApp();
    qml_register_types_Corvanta_Ui();
  }
  void SetUp() override {
    // The driver goes in before the window is shown, so animations started by load already run on
    // stepped time.
    driver_.install();
    window_.resize(390, 844);
    window_.setColor(Qt::black);
    // Where the module's QML files live, as the app has it.
    engine_.addImportPath(QStringLiteral("qrc:/"));
  }
  void TearDown() override {
    // Items go while the engine, the window and the stepped driver are all still in place.
    root_.reset();
    driver_.uninstall();
  }
  // Builds from inline QML when qml is given, otherwise from url; with inline text, url is the
  // base for relative paths. Returns null after recording a failure. If the component isn't ready,
  // the earlier root stays in place, so callers must check the result before using find.
  QQuickItem* load(const QByteArray& qml, const QUrl& url = {},
                   const QVariantMap& properties = {}) {
    QQmlComponent component(&engine_);
    if (qml.isEmpty()) {
      component.loadUrl(url);
    } else {
      component.setData(qml, url);
    }
    if (!component.isReady()) {
      ADD_FAILURE() << component.errorString().toStdString();
      return nullptr;
    }
    root_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    EXPECT_TRUE(root_) << component.errorString().toStdString();
    if (!root_) return nullptr;
    // This sets the visual parent only; root_ keeps ownership. It also gives a root with
    // anchors.fill: parent its size, 390 x 844.
    root_->setParentItem(window_.contentItem());
    window_.show();
    settle();
    return root_.get();
  }
  // Qt starts and stops its animation timer from queued calls and the next
  // tick; after these, a running driver means frames are asked for.
  void settle() {
    QCoreApplication::processEvents();
    driver_.step(16);
    QCoreApplication::processEvents();
  }
  // Searches the root's descendants but not the root itself, and gives null when the name or the
  // type doesn't match.
  template <typename T>
  T* find(const char* name) {
    return root_ ? root_->findChild<T*>(name) : nullptr;
  }

  SteppedAnimationDriver driver_{{.frame_ms = 16}};
  QQmlEngine engine_;
  QQuickWindow window_;
  // Declared last so that it is destroyed before the window and the engine it depends on.
  std::unique_ptr<QQuickItem> root_;
};

// The extra holder level provides an ancestor that can be hidden apart from both the field and the
// root.
constexpr char kField[] = R"(
    import QtQuick
    import Corvanta.Ui
    Item {
        anchors.fill: parent
        Item {
            objectName: "holder"
            anchors.fill: parent
            SeasonParticleField { objectName: "field"; anchors.fill: parent }
        }
    })";

TEST_F(HomeEffectsTest, FieldStopsWhileItOrItsWindowIsHidden) {
  ASSERT_TRUE(load(kField));
  auto* field = find<SeasonParticleField>("field");
  auto* holder = find<QQuickItem>("holder");
  ASSERT_TRUE(field && holder);
  // Hiding the field or an ancestor changes the field's effective visibility; hiding the window
  // doesn't, so the field has to follow the window too. Each case ends visible again, which the
  // next one relies on.
  const struct {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  } cases[] = {
      {"the field", [&] { field->setVisible(false); }, [&] { field->setVisible(true); }},
      {"an ancestor", [&] { holder->setVisible(false); }, [&] { holder->setVisible(true); }},
      {"the window (to the tray)", [&] { window_.hide(); }, [&] { window_.show(); }},
      {"the window (minimised)", [&] { window_.showMinimized(); }, [&] { window_.showNormal(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(field->running());
    c.hide();
    settle();
    EXPECT_FALSE(field->running());
    EXPECT_FALSE(driver_.isRunning());  // no timer, no frames asked for
    const double frozen = field->time();
    driver_.step(500);
    EXPECT_EQ(field->time(), frozen);
    c.show();
    settle();
    EXPECT_TRUE(field->running());
    // Shown again, the field goes on from where it stopped.
    EXPECT_NEAR(field->time(), frozen, 0.05);
    // Field time is in seconds. Settling after the show adds about 0.016, within the 0.05 allowed
    // above, while this step has to add more than 0.4.
    driver_.step(500);
    EXPECT_GT(field->time(), frozen + 0.4);
  }
}

// The list is rebuilt only for a new rounded size or mode, with the same
// seed, so a size shows the same field every time; an empty box keeps it.
TEST_F(HomeEffectsTest, FieldRebuildsOnlyForANewRoundedSize) {
  ASSERT_TRUE(load(R"(
      import QtQuick
      import Corvanta.Ui
      SeasonParticleField { objectName: "field"; width: 390; height: 844 })"));
  // The field is the root here, so find would not see it.
  auto* field = qobject_cast<SeasonParticleField*>(root_.get());
  ASSERT_TRUE(field);
  const auto first = [&] { return field->particles().front().x; };
  ASSERT_EQ(field->particleCount(), 974);
  const double original = first();
  int rebuilt = 0;
  QObject::connect(field, &SeasonParticleField::particlesChanged, [&] { ++rebuilt; });
  // The rebuild numbers are running totals, counted from after the first build: the empty box
  // leaves the total at 1, and going back to 390 x 844 makes it 2.
  const struct {
    double w, h;
    int rebuilds, count;
  } steps[] = {
      {390.3, 843.6, 0, 974},  // rounds to the same size
      {400, 844, 1, 999},
      {0, 844, 1, 999},  // nothing to lay out: kept
      {390, 844, 2, 974},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h);
    // Both sides change in one call, so no half-changed size can cause an additional rebuild.
    field->setSize(QSizeF(s.w, s.h));
    EXPECT_EQ(rebuilt, s.rebuilds);
    EXPECT_EQ(field->particleCount(), s.count);
  }
  EXPECT_EQ(first(), original);
  field->setProperty("mode", SeasonParticleField::SummerDark);
  EXPECT_EQ(field->particleCount(), 24);
  EXPECT_TRUE(field->ready());  // fireflies need no picture
}

// Counts pixels with a grey level above 24 of 255, so very faint traces on the black window don't
// count.
int litPixels(const QImage& image) {
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 24 ? 1 : 0;
  }
  return lit;
}

// Each mode draws over a black window once its picture is there, and a mode
// whose picture failed draws nothing and reports nothing.
TEST_F(HomeEffectsTest, FieldDrawsEachModeAndNothingWithoutItsPicture) {
  ASSERT_TRUE(load(kField));
  auto* field = find<SeasonParticleField>("field");
  ASSERT_TRUE(field);
  for (const auto mode : {SeasonParticleField::Winter, SeasonParticleField::Summer,
                          SeasonParticleField::SummerDark}) {
    SCOPED_TRACE(int(mode));
    field->setMode(mode);
    driver_.step(3000);
    ASSERT_TRUE(field->ready());
    EXPECT_GT(litPixels(window_.grabWindow()), 200);
  }
  // Winter has to be selected before the picture is emptied, because fireflies would draw without
  // one.
  field->setMode(SeasonParticleField::Winter);
  field->setSpritePicture(QImage());
  EXPECT_FALSE(field->ready());
  driver_.step(100);
  EXPECT_EQ(litPixels(window_.grabWindow()), 0);
}

TEST_F(HomeEffectsTest, GlassPanelSizing) {
  // The fixed size applies only when both sides are given; a single one is ignored, so fixedWidth:
  // 80 still yields 30 x 20.
  const struct {
    const char* sizes;
    double w, h;
  } cases[] = {
      {"fixedWidth: 80; fixedHeight: 40", 80, 40},
      {"fixedWidth: 80", 30, 20},  // a width alone: the child's size
      {"fixedHeight: 40", 30, 20},
      {"", 30, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizes);
    // Starting from a QByteArray makes each + a string append, which places the case's properties
    // inside the GlassPanel block.
    const QByteArray qml = QByteArray(R"(
        import QtQuick
        import Corvanta.Ui
        Item {
            GlassPanel {
                objectName: "glass"
                borderRadius: 20
                )") + c.sizes +
                           R"(
                Rectangle { width: 30; height: 20; color: "red" }
            }
        })";
    ASSERT_TRUE(load(qml));
    auto* glass = find<QQuickItem>("glass");
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->width(), c.w);
    EXPECT_EQ(glass->height(), c.h);
  }
}

// The demo page at 390 x 844 in each season, saved for the screenshots when
// CORVANTA_UI_SHOTS names a folder (suffixed "-software" when drawn by the
// software renderer).
TEST_F(HomeEffectsTest, DemoShowsEachSeasonUnderGlass) {
  const struct {
    SeasonParticleField::Mode mode;
    const char* name;
    const char* picture;
  } cases[] = {
      {SeasonParticleField::Winter, "winter", "winter_bg.png"},
      {SeasonParticleField::Summer, "summer", "preloader_bg.png"},
      {SeasonParticleField::SummerDark, "summerdark", "summer_dark_bg.png"},
  };
  const QString shots = qEnvironmentVariable("CORVANTA_UI_SHOTS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QUrl picture =
        QUrl::fromLocalFile(QStringLiteral(CORVANTA_ASSETS_DIR "/") + QLatin1String(c.picture));
    // Picture and mode are passed as initial properties, so they are set before the page's
    // bindings first run.
    ASSERT_TRUE(load({}, QUrl::fromLocalFile(QStringLiteral(CORVANTA_EFFECTS_DEMO)),
                     {{"picture", picture}, {"mode", int(c.mode)}}));
    driver_.step(4000);
    const QImage shot = window_.grabWindow();
    // A grab is measured in device pixels: at a ratio of 2 it would be 780 x 1688.
    ASSERT_EQ(shot.size(), QSize(390, 844) * window_.effectiveDevicePixelRatio());
    auto* glass = find<QQuickItem>("powerGlass");
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->width(), 248);
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      // Asked after the grab, when the window has settled on a graphics API.
      const bool software =
          window_.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
      shot.save(shots + QStringLiteral("/effects-%1%2.png")
                            .arg(QLatin1String(c.name),
                                 software ? QStringLiteral("-software") : QString()));
    }
  }
}

}  // namespace
}  // namespace corvanta
