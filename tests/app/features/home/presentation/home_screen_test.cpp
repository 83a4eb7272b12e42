/*
 * Loads the home page's QML into a QQuickWindow and checks its layout, colours, animations and
 * input handling. The fixture holds the engine, window, theme, controller and a stepped animation
 * driver, so animations move only when settle() advances them. A typical test opens the page,
 * writes the root's properties by hand, settles, and then reads child items by objectName. The
 * theme switch and the edge strip are loaded instead inside small QML roots that record their
 * signals. Some geometry functions are also called directly, and the last test saves pictures when
 * an environment variable names a folder.
 */
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/ui/app_theme.h"
#include "app/core/ui/season_particle_field.h"
#include "app/features/home/presentation/hamburger_x_painter.h"
#include "app/features/home/presentation/home_background.h"
#include "app/features/home/presentation/home_screen_controller.h"
#include "app/features/home/presentation/power_pulse.h"
#include "corvanta/engine/task_runner.h"
#include "stepped_animation_driver.h"

// Qt's build generates one such function for a QML module. They are declared by hand in the global
// namespace, since a declaration inside corvanta would name different functions and fail to link.
void qml_register_types_Corvanta_Ui();
void qml_register_types_Corvanta_Features_Home();

namespace corvanta {
namespace {

namespace fs = std::filesystem;

using testing::SteppedAnimationDriver;

class HomeScreenTest : public ::testing::Test {
 public:
  // Runs once for the suite. The order matters: application fonts can only be added once a
  // QGuiApplication exists.
  static void SetUpTestSuite() {
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static and not locals that end with this call.
    static int argc = 1;
    static char name[] = "home_screen_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so one that already exists is used as it is.
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    qml_register_types_Corvanta_Ui();
    qml_register_types_Corvanta_Features_Home();
    for (const QString& face : QDir(CORVANTA_ASSETS_DIR "/fonts").entryList({"*.ttf"})) {
      QFontDatabase::addApplicationFont(CORVANTA_ASSETS_DIR "/fonts/" + face);
    }
  }
  // The driver goes in before any item is created, so that no animation starts on Qt's own timing.
  // The import path lets "import Corvanta.Features.Home" resolve to qrc:/Corvanta/Features/Home.
  void SetUp() override {
    driver_.install();
    window_.resize(390, 844);
    window_.setColor(Qt::black);
    engine_.addImportPath(QStringLiteral("qrc:/"));
  }
  // The item tree goes first because its bindings still point at the controller. dir_ stays empty
  // in tests that never call makeController(), and then there is no folder to remove.
  void TearDown() override {
    root_.reset();
    controller_.reset();
    driver_.uninstall();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The page's controller as the router would make it, over services of
  // its own: empty preferences and no VPN controller or HTTP client.
  HomeScreenController* makeController() {
    // The process id keeps test processes that run side by side out of each other's folder.
    // Clearing it first matters within one test too: openPage() may run several times, and each
    // page must start from empty preferences.
    dir_ = fs::temp_directory_path() / ("corvanta-home-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto providers = std::make_shared<ProviderContainer>(
        [](std::shared_ptr<TokenStorage>) { return std::shared_ptr<HttpClient>(); });
    providers->overridePreferences(PreferencesStore::load(dir_ / "p.json").get());
    // This assignment destroys the controller of an earlier page, which is why openPage() drops
    // root_ before it gets here.
    controller_ = std::make_unique<HomeScreenController>(ScreenContext{providers, nullptr, {}});
    return controller_.get();
  }

  // The home page with a controller; its drawn values (connected, busy,
  // darkMode, introValue, menuValue, sidebarRoute) are then set by hand.
  QQuickItem* openPage(QSize size = {390, 844}) {
    root_.reset();  // before its controller goes
    window_.resize(size);
    // Controller and theme go in as initial properties, so they are set before the page's bindings
    // are first evaluated. The QML side gets plain pointers; the fixture keeps ownership of both.
    return load(QUrl(QStringLiteral("qrc:/Corvanta/Features/Home/HomeScreen.qml")), {},
                {{"controller", QVariant::fromValue<QObject*>(makeController())},
                 {"theme", QVariant::fromValue<QObject*>(&theme_)}});
  }
  // Creates a root item from a URL, or from inline QML when qml is not empty; the URL then serves
  // only as the base for relative paths. The new root replaces the old one and takes the window's
  // size. On failure it records a test failure and returns null, so callers wrap it in
  // ASSERT_TRUE.
  QQuickItem* load(const QUrl& url, const QByteArray& qml = {}, const QVariantMap& props = {}) {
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
    // The cast gives null when the root object is not a QQuickItem, which the check below reports
    // like a failed creation.
    root_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(props)));
    EXPECT_TRUE(root_) << component.errorString().toStdString();
    if (!root_) return nullptr;
    // The parent item decides where the root is drawn, not who deletes it; root_ remains the
    // owner.
    root_->setParentItem(window_.contentItem());
    root_->setSize(window_.size());
    window_.show();
    settle();
    return root_.get();
  }
  // Delivers pending events, moves the animations on by ms, then delivers what that step caused. A
  // property written just before may start an animation or a polish, so tests settle before they
  // read drawn values.
  void settle(int ms = 16) {
    QCoreApplication::processEvents();
    driver_.step(ms);
    QCoreApplication::processEvents();
  }
  // The write fails when the root has no such property or the value can't be converted, so a
  // renamed QML property shows up here. ASSERT leaves only this helper: the calling test goes on
  // with the failure recorded.
  void set(const char* property, const QVariant& value) {
    ASSERT_TRUE(QQmlProperty::write(root_.get(), property, value)) << property;
  }
  // Searches the whole object tree below the root by objectName. Gives null when nothing is loaded
  // or no item has that name.
  QQuickItem* find(const char* name) const {
    return root_ ? root_->findChild<QQuickItem*>(name) : nullptr;
  }
  // The item's bounds mapped through all its parents into scene coordinates, so expected values
  // can be written as window positions whatever the nesting. A missing item is a failure and gives
  // an empty rectangle.
  QRectF sceneRect(const char* name) const {
    QQuickItem* item = find(name);
    EXPECT_TRUE(item) << name;
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
  }
  // A missing item is a failure and gives an invalid QVariant, which converts to 0, false or an
  // empty string, so the caller's comparison still runs.
  QVariant prop(const char* name, const char* property) const {
    QQuickItem* item = find(name);
    EXPECT_TRUE(item) << name;
    return item ? item->property(property) : QVariant();
  }

  // Members are destroyed in reverse order, so the driver, declared first, outlives the engine and
  // the window whose animations it steps.
  SteppedAnimationDriver driver_{
      {.frame_ms = 16, .restart_at_start = false, .events_between_frames = true}};
  // The controller's timers and deferred steps; nothing here runs them.
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  // Holds the addresses of runner_ and clock_, so it must be declared after them and be destroyed
  // before them. It also outlives controller_ further down.
  async::ScopedRuntime runtime_{&runner_, &clock_};
  QQmlEngine engine_;
  QQuickWindow window_;
  AppTheme theme_;
  fs::path dir_;
  std::unique_ptr<HomeScreenController> controller_;
  // Declared after controller_ so that it is destroyed first, the same order that TearDown()
  // keeps.
  std::unique_ptr<QQuickItem> root_;
};

// Checks positions at both ends of the intro: introValue 0, with the large logo and the spinner,
// and introValue 1, with the logo in the header.
TEST_F(HomeScreenTest, LaysOutTheScreenAt390x844) {
  ASSERT_TRUE(openPage());
  // The first picture stands at once; only later changes cross-fade.
  EXPECT_EQ(find("homeBackground")->opacity(), 1);
  set("introValue", 0.0);
  settle();
  // Rectangles are x, y, width, height in the window. The button, for example, is centred: (390 -
  // 248) / 2 = 71. The disc lies 24 inside it, so 71 + 24 = 95 and 248 - 48 = 200; the pulse
  // painter starts at 71 - 54 = 17 and is 248 + 108 = 356 wide. A width of 0 marks a row whose x
  // and width are not compared.
  const struct {
    const char* item;
    QRectF rect;
  } cases[] = {
      // D 248 centred at 0.327 of the height; the pulse overflows by 54.
      {"powerButton", {71, 0.327 * 844, 248, 248}},
      {"powerGlass", {71, 0.327 * 844, 248, 248}},
      {"powerDisc", {95, 0.327 * 844 + 24, 200, 200}},
      {"powerPulsePainter", {17, 0.327 * 844 - 54, 356, 356}},
      {"modeSwitch", {155, 844 - 34 - 40, 80, 40}},
      {"supportButton", {390 - 24 - 32, 16, 32, 32}},
      {"menuButton", {24, 16, 32, 32}},
      {"menuEdgeStrip", {0, 60, 0.18 * 390, 844 - 60}},
      // The start-up screen's place: L = 70.2 at Y = 0.28 H, spinner
      // 55 below the logo.
      {"introLogo", {0, 0.28 * 844, 0, 70.2}},
      {"introSpinner", {164, 0.28 * 844 + 70.2 + 55, 62, 62}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const QRectF r = sceneRect(c.item);
    // The logo's width is its text's; its centre is checked below.
    if (c.rect.width() != 0) {
      EXPECT_NEAR(r.x(), c.rect.x(), 1e-6);
      EXPECT_NEAR(r.width(), c.rect.width(), 1e-6);
    }
    EXPECT_NEAR(r.y(), c.rect.y(), 1e-6);
    EXPECT_NEAR(r.height(), c.rect.height(), 1e-6);
  }
  EXPECT_NEAR(prop("introLogo", "fontSize").toDouble(), 70.2, 1e-9);
  // 195 is half of the 390 window width.
  EXPECT_NEAR(sceneRect("introLogo").center().x(), 195, 1e-6);
  // The caption 12 below the button.
  EXPECT_NEAR(sceneRect("powerCaption").y(), 0.327 * 844 + 248 + 12, 1e-6);

  // Settled: the logo small in the header, the spinner gone.
  set("introValue", 1.0);
  settle();
  EXPECT_NEAR(prop("introLogo", "fontSize").toDouble(), 44, 1e-9);
  EXPECT_NEAR(sceneRect("introLogo").y(), 10, 1e-6);
  EXPECT_FALSE(find("introSpinner")->isVisible());
}

// The button keeps its full 248 as long as 24 px remain on either side, and shrinks with the
// window after that: 296 - 48 = 248, but 295 - 48 = 247 and 200 - 48 = 152. The disc stays 48
// smaller than the button and the pulse painter 108 larger at every width.
TEST_F(HomeScreenTest, NarrowWindowsShrinkThePowerButton) {
  const struct {
    int width;
    double outer, inner;
  } cases[] = {{390, 248, 200}, {296, 248, 200}, {295, 247, 199}, {280, 232, 184}, {200, 152, 104}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // A new page and controller for each width, so no row depends on the size before it.
    ASSERT_TRUE(openPage({c.width, 844}));
    EXPECT_NEAR(sceneRect("powerButton").width(), c.outer, 1e-6);
    EXPECT_NEAR(sceneRect("powerButton").center().x(), c.width / 2.0, 1e-6);
    EXPECT_NEAR(sceneRect("powerDisc").width(), c.inner, 1e-6);
    EXPECT_NEAR(sceneRect("powerPulsePainter").width(), c.outer + 108, 1e-6);
  }
}

// Busy decides only the centre icon and whether the button is enabled; caption, accent, scene and
// accessible name follow connected, and disc and picture also follow the theme. "Disconnecting"
// therefore still shows the connected caption and summer scene around its spinner. One page is
// carried through all the rows, so each row also tests the change from the row before.
TEST_F(HomeScreenTest, EachStageAndThemeDrawsItsOwnButtonAndScene) {
  ASSERT_TRUE(openPage());
  using Mode = SeasonParticleField::Mode;
  const struct {
    const char* what;
    bool connected, busy, dark;
    const char* centre;
    const char* caption;
    QColor accent, disc;
    const char* picture;
    Mode particles;
    const char* name;
  } cases[] = {
      {"disconnected, light", false, false, false, "powerOffIcon", "Corvanta OFF", 0xFF97A3AE,
       0xFFFFFAF6, "winter_bg", Mode::Winter, "Включить Corvanta"},
      {"connecting, dark", false, true, true, "power-spinner", "Corvanta OFF", 0xFF97A3AE,
       0xFF030D1E, "winter_dark_bg", Mode::Winter, "Включить Corvanta"},
      {"connected, light", true, false, false, "powerOnIcon", "Corvanta ON", 0xFF3FE02A, 0xFFFFFAF6,
       "preloader_bg", Mode::Summer, "Выключить Corvanta"},
      {"connected, dark", true, false, true, "powerOnIcon", "Corvanta ON", 0xFF3FE02A, 0xFF030D1E,
       "summer_dark_bg", Mode::SummerDark, "Выключить Corvanta"},
      {"disconnecting, dark", true, true, true, "power-spinner", "Corvanta ON", 0xFF3FE02A,
       0xFF030D1E, "summer_dark_bg", Mode::SummerDark, "Выключить Corvanta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("connected", c.connected);
    set("busy", c.busy);
    set("darkMode", c.dark);
    settle(600);  // past every cross-fade
    for (const char* centre : {"powerOffIcon", "powerOnIcon", "power-spinner"}) {
      // Checks all three icons, so that a leftover icon fails as well as a missing one.
      EXPECT_EQ(find(centre)->isVisible(), std::string(centre) == c.centre) << centre;
    }
    EXPECT_EQ(prop("powerCaption", "text").toString(), c.caption);
    EXPECT_EQ(prop(c.centre, "color").value<QColor>(), c.accent);
    EXPECT_EQ(prop("powerDisc", "color").value<QColor>(), c.disc);
    EXPECT_EQ(prop("powerButton", "enabled").toBool(), !c.busy);
    EXPECT_EQ(prop("powerButton", "accessibleName").toString(), c.name);
    EXPECT_EQ(root_->property("picture").toUrl().fileName(), QString(c.picture) + ".png");
    // The page may hold several particle fields, so the visible ones are counted: exactly one must
    // be left after the cross-fade, running and in the expected mode.
    int shownFields = 0;
    for (auto* field : root_->findChildren<SeasonParticleField*>()) {
      if (!field->isVisible()) continue;
      ++shownFields;
      EXPECT_EQ(field->mode(), c.particles);
      EXPECT_TRUE(field->running());
    }
    EXPECT_EQ(shownFields, 1);
  }
}

// Follows the pulse loop through connecting, hiding and showing the window, disconnecting, and a
// single tap.
TEST_F(HomeScreenTest, ThePulseRunsOnlyWhileConnectedAndShown) {
  ASSERT_TRUE(openPage());
  auto* pulse = root_->findChild<PowerPulseLoop*>("powerPulse");
  ASSERT_TRUE(pulse);
  EXPECT_FALSE(pulse->running());

  // Connected: a pulse starts at once and again every 1.5 s.
  set("connected", true);
  settle();
  EXPECT_TRUE(pulse->running());
  // A start is counted when the value leaves 0 after a frame at exactly 0, so the value must rest
  // at 0 between pulses. The loop makes 282 steps of 16 ms, 4512 ms in all, which is just over
  // three periods of 1.5 s.
  int starts = 0;
  qreal last = pulse->value();
  for (int ms = 0; ms < 4500; ms += 16) {
    settle(16);
    if (pulse->value() > 0 && last == 0) ++starts;
    last = pulse->value();
  }
  EXPECT_EQ(starts, 3);

  // Hidden to the tray: nothing plays and nothing waits; shown again, it
  // pulses again.
  window_.hide();
  settle();
  EXPECT_FALSE(pulse->running());
  EXPECT_EQ(pulse->value(), 0);
  window_.show();
  settle();
  EXPECT_TRUE(pulse->running());

  // Disconnected: stopped at once, drawn as nothing.
  set("connected", false);
  settle();
  EXPECT_FALSE(pulse->running());
  EXPECT_EQ(pulse->value(), 0);
  EXPECT_FALSE(find("powerPulsePainter")->isVisible());

  // A tap while disconnected (here Space on the focused button) plays one
  // pulse, and no other follows.
  find("powerButton")->forceActiveFocus();
  QTest::keyClick(&window_, Qt::Key_Space);
  settle();
  EXPECT_TRUE(pulse->running());
  // 1200 ms is long enough for the single pulse to end. The 2000 ms after it are longer than the
  // 1.5 s period, so a loop started by mistake would be seen running.
  settle(1200);
  EXPECT_FALSE(pulse->running());
  settle(2000);
  EXPECT_EQ(pulse->value(), 0);
  EXPECT_FALSE(pulse->running());
}

// First the ring's formula alone, then the item that draws it.
TEST_F(HomeScreenTest, PulseRingGrowsOutOfTheButtonAndFades) {
  // 390 x 844: R = 124, S = 356, so the ring runs from 130 to 172.
  const struct {
    double t;
    bool drawn;
    double radius, alpha;
  } cases[] = {
      {0, false, 0, 0},
      {1, false, 0, 0},
      {-0.1, false, 0, 0},
      {0.001, true, 130.126, 0.22},
      {0.5, true, 130 + 42 * 0.875, 0.22 * 0.75},
      {0.999, true, 172, 0.0004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto ring = pulseRingAt(c.t, 356, 124);
    ASSERT_EQ(ring.has_value(), c.drawn);
    if (!ring) continue;
    EXPECT_NEAR(ring->radius, c.radius, 1e-3);
    EXPECT_NEAR(ring->alpha, c.alpha, 1e-3);
  }

  // On the page: a round rectangle of that radius, centred on the button,
  // in the disc's colour at the ring's alpha; nothing between pulses.
  ASSERT_TRUE(openPage());
  auto* painter = root_->findChild<PowerPulsePainter*>("powerPulsePainter");
  ASSERT_TRUE(painter);
  // One progress with a ring and one without. The second must hide the ring item that the first
  // has just shown.
  for (const double t : {0.5, 0.0}) {
    SCOPED_TRACE(t);
    painter->setProgress(t);
    painter->setVisible(true);  // as while the pulse plays
    settle();
    // 356 and 124 are the painter's width and the button's radius on the 390 wide page, so the
    // item is held to the same function as the table above.
    const auto ring = pulseRingAt(t, 356, 124);
    const QRectF drawn = sceneRect("powerPulseRing");
    EXPECT_EQ(find("powerPulseRing")->isVisible(), ring.has_value());
    if (!ring) continue;
    EXPECT_NEAR(drawn.width(), 2 * ring->radius, 1e-6);
    EXPECT_NEAR(drawn.height(), 2 * ring->radius, 1e-6);
    EXPECT_NEAR(drawn.center().x(), sceneRect("powerButton").center().x(), 1e-6);
    EXPECT_NEAR(drawn.center().y(), sceneRect("powerButton").center().y(), 1e-6);
    EXPECT_NEAR(prop("powerPulseRing", "radius").toDouble(), ring->radius, 1e-6);
    const auto colour = prop("powerPulseRing", "color").value<QColor>();
    // rgb() leaves alpha out, so the hue is compared here and the transparency on its own, to
    // within one 8-bit step.
    EXPECT_EQ(colour.rgb(), prop("powerDisc", "color").value<QColor>().rgb());
    EXPECT_NEAR(colour.alphaF(), ring->alpha, 1.0 / 255);
  }
}

TEST_F(HomeScreenTest, BackgroundComesWithItsShadeInOnePicture) {
  // Makes the protected paintPicture() callable, so images can be checked without a rendered
  // window.
  struct Probe : HomeBackgroundPicture {
    using HomeBackgroundPicture::paintPicture;
  };
  // The picture is scaled down to fit, never up, and centred. For a 500 x 900 box the margins are
  // (500 - 390) / 2 = 55 and (900 - 844) / 2 = 28. A 195 wide box halves the picture to 195 x 422,
  // which leaves (844 - 422) / 2 = 211 above it.
  EXPECT_EQ(homeBackgroundRect({390, 844}, {390, 844}), QRectF(0, 0, 390, 844));
  EXPECT_EQ(homeBackgroundRect({780, 1688}, {390, 844}), QRectF(0, 0, 390, 844));   // down
  EXPECT_EQ(homeBackgroundRect({390, 844}, {500, 900}), QRectF(55, 28, 390, 844));  // never up
  EXPECT_EQ(homeBackgroundRect({390, 844}, {195, 844}), QRectF(0, 211, 195, 422));
  EXPECT_TRUE(homeBackgroundRect({}, {390, 844}).isEmpty());

  // Without a source the image is null, whereas a source that can't be read still gives the shade,
  // as the last row below shows.
  EXPECT_TRUE(Probe().paintPicture({390, 844}, 1).isNull());  // no source yet

  const QImage plain(CORVANTA_ASSETS_DIR "/winter_bg.png");
  ASSERT_FALSE(plain.isNull());
  // The expected pixel size is the item's size times dpr. Only a picture that covers the whole
  // item may yield an image without an alpha channel; margins or a missing picture need
  // transparency.
  const struct {
    const char* what;
    const char* source;
    QSizeF size;
    qreal dpr;
    bool opaque;
    QSize pixels;
  } cases[] = {
      {"covering", "qrc:/corvanta/home/winter_bg.png", {390, 844}, 1, true, {390, 844}},
      {"covering, sharp copy",
       "qrc:/corvanta/home/winter_bg.png",
       {390, 844},
       2,
       true,
       {780, 1688}},
      {"with margins", "qrc:/corvanta/home/winter_bg.png", {500, 900}, 1, false, {500, 900}},
      {"unreadable", "qrc:/corvanta/home/none.png", {390, 844}, 1, false, {390, 844}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Probe item;
    item.setSource(QUrl(QString::fromLatin1(c.source)));
    const QImage image = item.paintPicture(c.size, c.dpr);
    EXPECT_EQ(image.size(), c.pixels);
    EXPECT_EQ(!image.hasAlphaChannel(), c.opaque);
    const QPoint bottom(image.width() / 2, image.height() - 1);
    // Pixels are compared at equal coordinates, which works only where the picture is drawn at its
    // own size, hence the limit to dpr 1.
    if (c.opaque && c.dpr == 1) {
      // The picture's own pixel under 2 % black at the top, 26 % at the
      // bottom.
      const auto shaded = [&](QPoint at, double black) {
        const QRgb want = plain.pixel(at);
        const QRgb got = image.pixel(at);
        EXPECT_NEAR(qRed(got), qRed(want) * (1 - black), 1.5);
        EXPECT_NEAR(qBlue(got), qBlue(want) * (1 - black), 1.5);
      };
      shaded({195, 0}, 0.02);
      // The last row is one row short of the gradient's end, so the two shades are mixed 843 to 1,
      // about 0.2599. A channel of 200 should come out near 148.
      shaded({195, 843}, 0.26 * 843 / 844 + 0.18 * 1 / 844);
    }
    if (!c.opaque) {
      // Where no picture lies, the shade alone over the clear box.
      const QPoint corner(0, image.height() - 1);
      EXPECT_NEAR(qAlpha(image.pixel(corner)), 0.26 * 255, 2);
      EXPECT_EQ(qRed(image.pixel(corner)), 0);
    }
    // With no picture the shade is all there is, also in the middle of the bottom row: 0.26 * 255
    // is about 66.
    if (std::string(c.what) == "unreadable") EXPECT_NEAR(qAlpha(image.pixel(bottom)), 66, 2);
  }
}

TEST_F(HomeScreenTest, MenuBarsTurnIntoAnX) {
  // a is half a bar's length, 12.992, and d is its share along each axis at 45 degrees, about
  // 9.187. The bars thus keep their length while they turn.
  const double a = 0.406 * 32;
  const double d = a * std::sqrt(0.5);
  const struct {
    double p;
    QLineF upper, lower;
  } cases[] = {
      // Two bars 14 apart, about 26 long.
      {0, {16 - a, 9, 16 + a, 9}, {16 - a, 23, 16 + a, 23}},
      // Crossed in the centre at 45 degrees.
      {1, {16 - d, 16 - d, 16 + d, 16 + d}, {16 - d, 16 + d, 16 + d, 16 - d}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    const auto bars = HamburgerXPainter::bars(32, 32, c.p);
    // End points are compared in order, so the direction of each line counts too: the upper bar
    // ends up running from top left to bottom right, the lower one from bottom left to top right.
    for (const auto& [got, want] : {std::pair{bars[0], c.upper}, std::pair{bars[1], c.lower}}) {
      EXPECT_NEAR(got.x1(), want.x1(), 1e-9);
      EXPECT_NEAR(got.y1(), want.y1(), 1e-9);
      EXPECT_NEAR(got.x2(), want.x2(), 1e-9);
      EXPECT_NEAR(got.y2(), want.y2(), 1e-9);
    }
  }
  EXPECT_NEAR(HamburgerXPainter::bars(32, 32, 0)[0].length(), 25.984, 1e-9);
}

TEST_F(HomeScreenTest, MenuButtonAndStripFollowTheSidebar) {
  ASSERT_TRUE(openPage());
  const struct {
    int route;
    double menu;
    const char* name;
    bool bars, stripTakesPointer, supportTakesTaps;
  } cases[] = {
      {0, 0, "Меню", true, true, true},           {0, 0.3, "Закрыть меню", true, false, false},
      {0, 1, "Закрыть меню", true, false, false}, {1, 1, "Назад", false, false, false},
      {2, 1, "Назад", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set("sidebarRoute", c.route);
    set("menuValue", c.menu);
    settle();
    EXPECT_EQ(prop("menuButton", "accessibleName").toString(), c.name);
    EXPECT_EQ(find("menuBars")->isVisible(), c.bars);
    EXPECT_EQ(find("menuBack")->isVisible(), !c.bars);
    EXPECT_EQ(find("menuEdgeStrip")->isEnabled(), c.stripTakesPointer);
    EXPECT_EQ(find("supportButton")->isEnabled(), c.supportTakesTaps);
    EXPECT_NEAR(find("supportButton")->opacity(), 1 - c.menu, 1e-9);
    EXPECT_EQ(find("introLogo")->isVisible(), c.route == 0);
    EXPECT_EQ(find("pageTitle")->isVisible(), c.route != 0);
  }
  set("sidebarRoute", 1);
  settle();
  EXPECT_EQ(prop("pageTitle", "text").toString(), "Мой профиль");
  EXPECT_NEAR(sceneRect("pageTitle").y(), 22.1, 1e-6);
}

// Emits the sidebar's own signal and checks the round trip: the text reaches the controller and
// comes back to the sidebar's property. No settle() is needed, since signals and bindings within
// one thread run at once.
TEST_F(HomeScreenTest, TheSidebarsEditsReachTheController) {
  ASSERT_TRUE(openPage());
  QObject* sidebar = find("sidebarLayer");
  ASSERT_TRUE(sidebar);
  QMetaObject::invokeMethod(sidebar, "supportMessageEdited", Q_ARG(QString, "Не подключается"));
  EXPECT_EQ(controller_->supportMessage(), "Не подключается");
  EXPECT_EQ(sidebar->property("supportMessage").toString(), "Не подключается");
}

// A small screen around the pill. Its dark property feeds the pill, and modeRequested writes it
// back unless locked, so a refused request leaves the pill to return by itself. Requests are
// gathered with concat, which assigns a new array; a push would not signal a change.
constexpr char kPill[] = R"(
    import QtQuick
    import Corvanta.Features.Home
    Item {
        id: screen
        property bool dark: false
        // The screen's theme lock: a change asked for is refused.
        property bool locked: false
        property var asked: []
        ModeSwitchPill {
            objectName: "pill"
            dark: screen.dark
            onModeRequested: d => {
                screen.asked = screen.asked.concat([d]);
                if (!screen.locked) screen.dark = d;
            }
        }
    })";

// On release a fast enough flick decides by its direction, and anything slower by which half the
// knob is in. The full travel is 40 px, so 19.6 px gives 0.49 and stays light, while 24 px gives
// 0.6 and turns dark. A drag of 8 px only reaches 0.2, yet turns dark at velocity 250 and falls
// back at 219.
TEST_F(HomeScreenTest, ThemeSwitchDragTable) {
  const struct {
    const char* what;
    bool dark;
    double drag;  // px, in one step
    double velocity;
    bool locked;
    bool asked;
    double settled;
  } cases[] = {
      {"quick flick right from near the left", false, 8, 250, false, true, 1},
      {"slow drag released at 0.49", false, 19.6, 0, false, false, 0},
      {"slow drag past half way", false, 24, 0, false, true, 1},
      {"quick flick left from dark", true, -4, -250, false, false, 0},
      {"flick just under the threshold goes by place", false, 8, 219, false, false, 0},
      {"refused during the theme lock springs back", false, 30, 0, true, true, 0},
      {"drag beyond the end is held at the end", false, 200, 0, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load({}, kPill, {{"dark", c.dark}}));
    QObject* pill = find("pill");
    ASSERT_TRUE(pill);
    QMetaObject::invokeMethod(pill, "handleDragStart");
    // QML functions with untyped parameters take QVariant arguments, so the number is wrapped; a
    // plain double would not match the method.
    QMetaObject::invokeMethod(pill, "handleDragUpdate", Q_ARG(QVariant, c.drag));
    const double dragged = pill->property("value").toDouble();
    // The value follows the finger from where the mode stood, held within 0 and 1: from dark, -4
    // px gives 1 - 0.1 = 0.9, and 200 px from light stops at 1.
    EXPECT_NEAR(dragged, std::clamp((c.dark ? 1 : 0) + c.drag / 40, 0.0, 1.0), 1e-9);
    root_->setProperty("locked", c.locked);
    QMetaObject::invokeMethod(pill, "handleDragEnd", Q_ARG(QVariant, c.velocity));
    const auto asked = root_->property("asked").toList();
    // Each release asks exactly once, even when the answer is the mode already set, as with the
    // drag released at 0.49.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toBool(), c.asked);
    settle(400);
    EXPECT_NEAR(pill->property("value").toDouble(), c.settled, 1e-9);
    EXPECT_FALSE(pill->property("dragging").toBool());
  }
}

// The pill animates to a theme set from outside, but a drag in progress has precedence over it.
TEST_F(HomeScreenTest, ThemeSwitchFollowsTheScreenUnlessDragged) {
  ASSERT_TRUE(load({}, kPill, {{"dark", false}}));
  QObject* pill = find("pill");
  root_->setProperty("dark", true);
  settle(150);
  const double midway = pill->property("value").toDouble();
  EXPECT_GT(midway, 0.5);  // ease-out: more than half way at half time
  EXPECT_LT(midway, 1);
  settle(200);
  EXPECT_NEAR(pill->property("value").toDouble(), 1, 1e-9);

  // While dragged, a theme change is not followed; a cancel returns to it.
  QMetaObject::invokeMethod(pill, "handleDragStart");
  // Half of the 40 px travel, so the value goes from 1 to 0.5 and must stay there through the 400
  // ms after the theme changes.
  QMetaObject::invokeMethod(pill, "handleDragUpdate", Q_ARG(QVariant, -20.0));
  root_->setProperty("dark", false);
  settle(400);
  EXPECT_NEAR(pill->property("value").toDouble(), 0.5, 1e-9);
  QMetaObject::invokeMethod(pill, "handleDragCancel");
  settle(400);
  EXPECT_NEAR(pill->property("value").toDouble(), 0, 1e-9);
}

// Writes each signal of the strip into calls as text, so a test can check their order and
// arguments. For a drag's end only the sign of the velocity is kept, since its size depends on
// timing.
constexpr char kStrip[] = R"(
    import QtQuick
    import Corvanta.Features.Home
    Item {
        id: screen
        width: 390
        height: 844
        property real menuValue: 0
        property var calls: []
        function note(call) { calls = calls.concat([call]); }
        MenuEdgeDragLayer {
            objectName: "strip"
            menuValue: screen.menuValue
            screenWidth: screen.width
            onDragStarted: (startX, width) => screen.note("start " + startX + " " + width)
            onDragUpdated: delta => screen.note("update")
            onDragEnded: velocity => screen.note(velocity > 0 ? "end right" : "end")
            onDragCanceled: screen.note("cancel")
        }
    })";

// The strip covers x from 0 to 0.18 * 390 = 70.2 and starts 60 below the top, so a press at x = 20
// is inside, while x = 100 or y = 50 is not. "start 20 390" shows that the drag reports where the
// press was, not where it was recognised.
TEST_F(HomeScreenTest, EdgeStripTakesHorizontalDragsOnlyWhileTheMenuIsClosed) {
  const struct {
    const char* what;
    double menu;
    QPoint from, to;
    const char* first;
    const char* last;
  } cases[] = {
      {"a drag to the right in the strip", 0, {20, 400}, {220, 400}, "start 20 390", "end right"},
      {"a vertical drag", 0, {20, 400}, {20, 600}, nullptr, nullptr},
      {"below the menu button only", 0, {20, 50}, {220, 50}, nullptr, nullptr},
      {"outside the strip", 0, {100, 400}, {300, 400}, nullptr, nullptr},
      {"the sidebar is open", 0.4, {20, 400}, {220, 400}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load({}, kStrip, {{"menuValue", c.menu}}));
    QTest::mousePress(&window_, Qt::LeftButton, {}, c.from);
    // Ten moves of 20 px, 8 ms apart, let the drag be recognised on the way and give it a velocity
    // when it ends.
    for (int i = 1; i <= 10; ++i) {
      QTest::mouseMove(&window_, c.from + (c.to - c.from) * i / 10, 8);
    }
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, c.to, 8);
    settle(32);
    const QStringList calls = root_->property("calls").toStringList();
    // Nothing at all may be reported here, not even a cancel.
    if (!c.first) {
      EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
      continue;
    }
    ASSERT_GE(calls.size(), 3) << calls.join(", ").toStdString();
    EXPECT_EQ(calls.front(), c.first);
    EXPECT_EQ(calls.back(), c.last);
    // Everything between the first and last call must be an update, which rules out a second start
    // or a cancel halfway.
    EXPECT_TRUE(calls.mid(1, calls.size() - 2).count("update") == calls.size() - 2);
  }
}

// The bounding box of the bright pixels in a band of a picture: the white
// spinner over black.
QRect brightBox(const QImage& image, QRect band) {
  QRect box;
  for (int y = band.top(); y <= band.bottom(); ++y) {
    for (int x = band.left(); x <= band.right(); ++x) {
      // Starting from a null rectangle, the union with the first bright pixel is that pixel alone.
      // If no pixel is brighter than 24 of 255, the result stays empty, and the caller checks for
      // that.
      if (qGray(image.pixel(x, y)) > 24) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// With CORVANTA_UI_SHOTS naming a folder: the page in each stage and theme,
// and the intro's first frame beside the start-up screen's loading view,
// both over black, to see where the spinner lands.
TEST_F(HomeScreenTest, Screenshots) {
  const QString dir = qEnvironmentVariable("CORVANTA_UI_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "CORVANTA_UI_SHOTS is not set";
  const struct {
    const char* stage;
    bool connected, busy;
  } stages[] = {
      {"disconnected", false, false}, {"connecting", false, true}, {"connected", true, false}};
  for (const bool dark : {false, true}) {
    for (const auto& s : stages) {
      // A new page for each picture, so no animation or pulse is carried over from the one before.
      ASSERT_TRUE(openPage());
      set("darkMode", dark);
      set("connected", s.connected);
      set("busy", s.busy);
      settle(600);  // cross-fades done; a connected pulse half way out
      const QString name = QString("%1/home-%2-%3.png").arg(dir, s.stage, dark ? "dark" : "light");
      ASSERT_TRUE(window_.grabWindow().save(name)) << name.toStdString();
    }
  }

  // The spinner of the intro's first frame against the start-up screen's.
  ASSERT_TRUE(openPage());
  set("introValue", 0.0);
  // The power button spans roughly y 276 to 524 and so crosses the band searched below. It is
  // hidden along with the backdrop, or their bright pixels would be measured as the spinner.
  find("powerSection")->setVisible(false);
  root_->childItems().front()->setVisible(false);  // the backdrop
  settle();
  const QImage intro = window_.grabWindow();
  intro.save(dir + "/home-intro.png");
  // Replaces the home page as root, in the same window with the same size and black background, so
  // the two grabs can be compared pixel by pixel.
  ASSERT_TRUE(load(
      QUrl::fromLocalFile(CORVANTA_SOURCE_DIR "/app/features/auth/presentation/LoadingView.qml")));
  // Both spinners have turned for one frame.
  const QImage loading = window_.grabWindow();
  loading.save(dir + "/home-intro-startup.png");
  // Below the logo (L = 70.2 from Y = 236.3), in the middle third.
  const QRect band(130, 320, 130, 140);
  const QRect a = brightBox(intro, band);
  const QRect b = brightBox(loading, band);
  ASSERT_FALSE(a.isEmpty() || b.isEmpty());
  // The shift is printed for the reader and not asserted; (0, 0) means both boxes start at the
  // same pixel.
  std::printf("intro spinner: home %d,%d %dx%d; start-up %d,%d %dx%d; moves by (%d, %d) px\n",
              a.x(), a.y(), a.width(), a.height(), b.x(), b.y(), b.width(), b.height(),
              a.x() - b.x(), a.y() - b.y());
}

}  // namespace
}  // namespace corvanta
