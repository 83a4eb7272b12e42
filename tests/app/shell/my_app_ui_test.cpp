#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

#include "app/app.h"
#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/message_bar.h"
#include "app/core/providers.h"
#include "app/core/router/router_host.h"
#include "app/core/router/screen_controller.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/ui/app_theme.h"
#include "corvanta/engine/task_runner.h"
#include "stepped_animation_driver.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

using testing::SteppedAnimationDriver;

class MyAppUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "my_app_ui_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }

  void SetUp() override {
    driver_.install();
    dir_ = fs::temp_directory_path() / ("corvanta-ui-" + std::to_string(::getpid()));
    providers_->overridePreferences(PreferencesStore::load(dir_ / "p.json").get());
    window_.resize(390, 844);
    app_ = std::make_unique<MyApp>(providers_, &engine_, &window_);
    ASSERT_TRUE(app_->start()) << app_->errorString().toStdString();
    window_.show();
    settle();
  }
  void TearDown() override {
    app_.reset();
    driver_.uninstall();
    fs::remove_all(dir_);
  }

  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* find(const char* name) const {
    return app_->rootItem()->findChild<QQuickItem*>(QString::fromUtf8(name));
  }
  void shot(const char* name) {
    QByteArray dir = qgetenv("CORVANTA_UI_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(dir));
    QImage image = window_.grabWindow();
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  SteppedAnimationDriver driver_;
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  fs::path dir_;
  std::shared_ptr<ProviderContainer> providers_ = std::make_shared<ProviderContainer>(
      [](std::shared_ptr<TokenStorage>) { return std::shared_ptr<HttpClient>(); });
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<MyApp> app_;
};

double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double easeInCubic(double t) { return t * t * t; }

TEST_F(MyAppUiTest, StartsOnSplashAndFadesHomeInAndOut) {
  EXPECT_EQ(window_.title(), "Corvanta");
  QQuickItem* splash = find("startupGateScreen");
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->width(), 390);
  EXPECT_EQ(splash->height(), 844);
  EXPECT_FALSE(find("homeScreen"));
  // The page came with its controller, owned by the page.
  auto* controller = splash->property("controller").value<ScreenController*>();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->parent(), splash);
  QPointer<ScreenController> splashController(controller);
  async::LivenessGuard splashAlive = controller->liveness();
  EXPECT_TRUE(splashAlive);
  shot("splash");

  // While the bootstrap runs, a new table keeps the same page object.
  providers_->authState()->setLoading();
  providers_->authState()->setAuthenticated(false);
  settle();
  EXPECT_EQ(find("startupGateScreen"), splash);

  providers_->authState()->setAuthenticated(true);
  settle();
  QQuickItem* home = find("homeScreen");
  ASSERT_TRUE(home);
  EXPECT_DOUBLE_EQ(home->opacity(), 0.0);
  driver_.step(150);
  EXPECT_NEAR(home->opacity(), easeOutCubic(0.5), 0.02);
  driver_.step(160);
  settle();
  EXPECT_DOUBLE_EQ(home->opacity(), 1.0);
  EXPECT_FALSE(find("startupGateScreen"));
  // The controller went with its page, and its liveness guard with it.
  EXPECT_TRUE(splashController.isNull());
  EXPECT_FALSE(splashAlive);
  EXPECT_TRUE(home->property("controller").value<ScreenController*>());
  shot("home");

  // Session lost: back to "/splash"; home fades out above the new splash.
  providers_->authState()->setAuthenticated(false);
  settle();
  ASSERT_TRUE(find("startupGateScreen"));
  ASSERT_EQ(find("homeScreen"), home);
  EXPECT_GT(home->z(), find("startupGateScreen")->z());
  driver_.step(110);
  EXPECT_NEAR(home->opacity(), 1 - easeInCubic(0.5), 0.02);
  driver_.step(130);
  settle();
  EXPECT_FALSE(find("homeScreen"));
  EXPECT_EQ(find("startupGateScreen")->opacity(), 1.0);
}

TEST_F(MyAppUiTest, TheErrorPageShowsItsCode) {
  // A table without "/home" leaves the authenticated redirect without a route.
  app_->router()->setRouter(std::make_shared<AppRouter>(
      AuthState{true, true}, std::vector<RouteSpec>{AppRouter::defaultRoutes()[0]}));
  settle();
  QQuickItem* page = find("errorPage");
  ASSERT_TRUE(page);
  QQuickItem* text = find("errorText");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("text").toString(),
            "Не удалось открыть экран. Перезапустите приложение. (#1009)");
  EXPECT_EQ(text->property("font").value<QFont>().family(), "Manrope");
  QQuickItem* icon = find("errorIcon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width(), 48);
  // Icon, then a 16 gap, then the text.
  EXPECT_NEAR(text->mapToItem(page, QPointF(0, 0)).y() - icon->mapToItem(page, QPointF(0, 0)).y(),
              48 + 16, 0.5);
  EXPECT_FALSE(find("startupGateScreen"));
  shot("error");
}

// What the user sees of the theme: on the error page (the one page with
// text so far) the text is drawn in Manrope in the theme's text colour, the
// icon in its error colour, over the light page background.
TEST_F(MyAppUiTest, TheRenderedPageUsesManropeAndTheThemeColours) {
  app_->router()->setRouter(std::make_shared<AppRouter>(
      AuthState{true, true}, std::vector<RouteSpec>{AppRouter::defaultRoutes()[0]}));
  settle();
  QQuickItem* text = find("errorText");
  QQuickItem* icon = find("errorIcon");
  ASSERT_TRUE(text && icon);

  // Every text item on the page resolves to the bundled face itself, not a
  // fallback that merely was asked for by name.
  int texts = 0;
  for (QQuickItem* item : app_->rootItem()->findChildren<QQuickItem*>()) {
    if (!item->inherits("QQuickText")) continue;
    ++texts;
    const QVariantMap info = item->property("fontInfo").toMap();
    EXPECT_EQ(info.value("family").toString(), "Manrope") << item->objectName().toStdString();
  }
  EXPECT_GT(texts, 0);

  QImage image = window_.grabWindow();
  ASSERT_FALSE(image.isNull());
  const double ratio = image.devicePixelRatio();
  auto pixel = [&](QQuickItem* item, QPointF at) {
    QPointF p = item->mapToScene(at) * ratio;
    return image.pixelColor(p.toPoint());
  };
  // The page background in a corner, away from everything drawn.
  EXPECT_EQ(image.pixelColor(2, 2), QColor("#F5F5F5"));
  // The ring of the error icon, in the middle of its 4-pixel border.
  EXPECT_EQ(pixel(icon, QPointF(24, 6)), app_->theme()->error());
  // The darkest pixel of the text is the text colour (glyph edges are only
  // blended towards it).
  QColor darkest = Qt::white;
  const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
  for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y) {
    for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.lightness() < darkest.lightness()) darkest = c;
    }
  }
  const QColor ink = app_->theme()->onSurface();
  EXPECT_LE(std::abs(darkest.red() - ink.red()), 24) << darkest.name().toStdString();
  EXPECT_LE(std::abs(darkest.green() - ink.green()), 24) << darkest.name().toStdString();
  EXPECT_LE(std::abs(darkest.blue() - ink.blue()), 24) << darkest.name().toStdString();
  // The palette keeps the seed's hue: primary is a blue-violet darker than
  // its light container.
  AppTheme* theme = app_->theme();
  EXPECT_NEAR(theme->primary().hslHueF(), QColor("#3F51B5").hslHueF(), 0.03);
  EXPECT_LT(theme->primary().lightnessF(), theme->primaryContainer().lightnessF());
  EXPECT_EQ(QLocale().name(), "en_US");
}

// The message bar: at the bottom, above the page, one message at a time for
// 4 s each; white text on a dark pill on either home theme; a long text
// wraps rather than losing its code; it fades out when the queue is empty.
TEST_F(MyAppUiTest, TheMessageBarShowsEachMessageInTurnAtTheBottom) {
  ASSERT_TRUE(find("messageBar"));
  EXPECT_FALSE(find("messageBar")->isVisible());

  const std::string longText =
      "Не удалось загрузить данные профиля. Попробуйте еще раз чуть позже, пожалуйста. (#1000)";
  providers_->messageBar()->show("ID скопирован");
  providers_->messageBar()->show(longText);
  settle();
  driver_.step(250);
  settle();
  QQuickItem* bar = find("messageBar");
  QQuickItem* text = find("messageBarText");
  ASSERT_TRUE(bar && text);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_DOUBLE_EQ(bar->opacity(), 1.0);
  EXPECT_EQ(text->property("text").toString(), "ID скопирован");
  EXPECT_EQ(text->property("color").value<QColor>(), QColor(Qt::white));
  EXPECT_LT(bar->property("color").value<QColor>().lightness(), 40);
  const QRectF box = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
  EXPECT_NEAR(box.center().x(), 195, 1);
  EXPECT_NEAR(box.bottom(), 844 - 24, 1);
  EXPECT_EQ(text->property("fontInfo").toMap().value("family").toString(), "Manrope");
  // Drawn above the routed page.
  const QList<QQuickItem*> layers = app_->rootItem()->childItems();
  EXPECT_GT(layers.indexOf(bar), layers.indexOf(find("routerView")));
  shot("message-bar");

  clock_.Advance(std::chrono::seconds(4));
  settle();
  EXPECT_EQ(text->property("text").toString().toStdString(), longText);
  EXPECT_TRUE(text->property("truncated").toBool() == false);
  EXPECT_GT(text->property("lineCount").toInt(), 1);
  EXPECT_LE(box.width(), 390 - 32);

  clock_.Advance(std::chrono::seconds(4));
  settle();
  driver_.step(250);
  settle();
  EXPECT_FALSE(bar->isVisible());
}

}  // namespace
}  // namespace corvanta
