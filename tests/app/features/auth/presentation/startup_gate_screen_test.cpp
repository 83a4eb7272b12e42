/*
 * Runs the whole app in a real Quick window, opened on the start-up screen, and checks its views,
 * layout, keyboard use and fonts. A test calls open(), which prepares the preferences folder and
 * starts MyApp, then acts through click(), key() or the controller and reads the result from the
 * scene by objectName. Queued work runs only when settle() pumps the manual runner and Qt's events
 * in turn. Device calls are held unanswered, so an attempt stands still until TearDown() releases
 * it. A test that opens the screen several times must call TearDown() after each round, as the
 * fixture's members are shared between rounds.
 */
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/core/async/clock.h"
#include "app/core/async/runtime.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/ui/corvanta_spinner.h"
#include "app/features/auth/presentation/startup_gate_screen_controller.h"
#include "corvanta/channels/device.h"
#include "corvanta/channels/url_launcher.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/task_runner.h"
#include "stepped_animation_driver.h"
#include "tests/app/shell/fake_plugins.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using View = StartupGateScreenController::View;

using testing::SteppedAnimationDriver;

// Every control of the screen, by objectName.
const char* const kControls[] = {"privacyPolicyLink", "acceptConsentButton", "declineConsentButton",
                                 "backToConsentButton", "retryButton"};

// The host's device channel holding every answer: an attempt started by the
// screen waits for the device identity, so the loading view stays until the
// test lets it go on.
class HeldDeviceChannel {
 public:
  explicit HeldDeviceChannel(engine::BinaryMessenger* platform)
      : channel_(platform, std::string(channels::device::kChannel)) {
    channel_.SetMethodCallHandler(
        [this](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
          // Keeping the result object instead of answering is what stalls the caller.
          held_.push_back(std::move(result));
        });
  }
  // Answers "not implemented" to everything held, so the attempt finishes.
  void Release() {
    // The list is taken out before answering, because an answer may lead to a further device call,
    // which would push into the vector being walked. Calls that arrive meanwhile wait for the next
    // Release().
    auto held = std::move(held_);
    held_.clear();
    for (auto& r : held) r->NotImplemented();
  }

 private:
  engine::MethodChannel channel_;
  std::vector<std::unique_ptr<engine::MethodResult>> held_;
};

// The members are public because the case tables hold functions that take a
// StartupGateScreenTest&, and a derived test may not reach protected members through a reference
// to its base.
class StartupGateScreenTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // Static, since Qt keeps referring to argc and argv for as long as the application object
    // lives.
    static int argc = 1;
    static char name[] = "startup_gate_screen_test";
    static char* argv[] = {name, nullptr};
    // A process can have only one application object, so it is made once and stays until the
    // process ends.
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }

  // consent: what "data_consent_accepted_v1" holds before the screen opens.
  void open(std::optional<bool> consent, QSize size = {390, 844}) {
    driver_.install();
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal clears what an earlier run or round left there.
    dir_ = fs::temp_directory_path() / ("corvanta-gate-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // With nullopt no file is written at all, which is a different start from a stored false;
    // DeclineBackAndAccept relies on the file being absent.
    if (consent) {
      std::ofstream(dir_ / "p.json")
          << R"({"data_consent_accepted_v1": )" << (*consent ? "true" : "false") << "}";
    }
    preferences_ = PreferencesStore::load(dir_ / "p.json").get();
    // The store has to be in place before the app starts, because the stored consent decides which
    // view comes first.
    providers_->overridePreferences(preferences_);
    window_.resize(size);
    // The app gets the application end of the pipe, while the fake plug-ins listen on the platform
    // end.
    app_ = std::make_unique<MyApp>(providers_, &engine_, &window_, &pipe_.application());
    ASSERT_TRUE(app_->start()) << app_->errorString().toStdString();
    window_.show();
    // Key presses and activeFocusItem() depend on the window being active.
    window_.requestActivate();
    settle();
    ASSERT_TRUE(controller());
  }
  void TearDown() override {
    // Tests with a case loop call TearDown() themselves and gtest calls it again after the body;
    // without an app there is nothing left to undo.
    if (!app_) return;
    // The app goes first, so the answers released below arrive with the screen already gone.
    app_.reset();
    // An attempt outlives its screen: it ends against the services, here
    // without an HTTP client, so nothing is left waiting.
    for (int i = 0; i < 4; ++i) {
      // One answer can let the attempt go on to its next device call, so releasing and running
      // alternate for a few rounds.
      device_.Release();
      runner_.RunUntilIdle();
    }
    driver_.uninstall();
    fs::remove_all(dir_);
  }

  void settle() {
    // Runner tasks can post Qt events and Qt events can queue runner tasks, so one pass over each
    // would not be enough.
    for (int i = 0; i < 4; ++i) {
      runner_.RunUntilIdle();
      QCoreApplication::processEvents();
    }
    // Outside a running event loop processEvents() leaves deleteLater() requests pending, so they
    // are carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* find(const char* name) const {
    return app_->rootItem()->findChild<QQuickItem*>(QString::fromUtf8(name));
  }
  StartupGateScreenController* controller() const {
    QQuickItem* screen = find("startupGateScreen");
    // Gives null both when the screen is absent and when its property holds something else.
    return screen ? screen->property("controller").value<StartupGateScreenController*>() : nullptr;
  }
  QRectF sceneRect(QQuickItem* item) const {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  }
  void click(const char* name) {
    QQuickItem* item = find(name);
    ASSERT_TRUE(item && item->isVisible()) << name;
    // A real mouse event is sent to the centre of the item, so an item covered by another one
    // would not receive it.
    QTest::mouseClick(&window_, Qt::LeftButton, {}, sceneRect(item).center().toPoint());
    settle();
  }
  void key(Qt::Key k) {
    QTest::keyClick(&window_, k);
    settle();
  }
  std::string activeFocusName() const {
    QQuickItem* item = window_.activeFocusItem();
    return item ? item->objectName().toStdString() : "";
  }
  // Tab until the named control has the focus; false after a full round.
  bool tabTo(const char* name) {
    // The focus is checked before each Tab: a control that already has it costs no key press, and
    // the last check comes after eleven presses.
    for (int i = 0; i < 12; ++i) {
      if (activeFocusName() == name) return true;
      key(Qt::Key_Tab);
    }
    return false;
  }
  void shot(const char* name) {
    QByteArray dir = qgetenv("CORVANTA_UI_SHOTS");
    // Pictures are saved only when the variable names a folder; the "loading" case then gives
    // startup_loading.png.
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(dir));
    window_.grabWindow().save(QString::fromUtf8(dir) + "/startup_" + name + ".png");
  }
  std::set<std::string> visibleControls() const {
    std::set<std::string> shown;
    for (const char* name : kControls) {
      QQuickItem* item = find(name);
      // isVisible() also takes the parents into account, so a control inside a hidden view does
      // not count.
      if (item && item->isVisible()) shown.insert(name);
    }
    return shown;
  }

  // The order of the members matters: the runner and clock come before the runtime and pipe that
  // point to them, and the app comes last, so it is destroyed before everything it uses.
  SteppedAnimationDriver driver_;
  engine::ManualTaskRunner runner_;
  async::FakeClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  engine::MessengerPipe pipe_{&runner_};
  // Declared ahead of the fake plug-in, which is given its address.
  std::vector<std::string> calls_;
  testing::FakePlugin url_launcher_{&pipe_.platform(),
                                    std::string(channels::url_launcher::kChannel), &calls_};
  HeldDeviceChannel device_{&pipe_.platform()};
  fs::path dir_;
  std::shared_ptr<PreferencesStore> preferences_;
  // The factory returns a null client, so no test here can send a request.
  std::shared_ptr<ProviderContainer> providers_ = std::make_shared<ProviderContainer>(
      [](std::shared_ptr<TokenStorage>) { return std::shared_ptr<HttpClient>(); });
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<MyApp> app_;
};

// Which view shows what, for every way into each view.
TEST_F(StartupGateScreenTest, EachViewShowsItsOwnParts) {
  const struct {
    const char* name;
    std::optional<bool> consent;
    // Step taken once the screen is open; nullptr leaves it as it opened.
    std::function<void(StartupGateScreenTest&)> then;
    View view;
    // Checked both ways: a part missing from the set must be hidden. For "loading" that means both
    // consent cards and the error card.
    std::set<std::string> parts;
    std::set<std::string> controls;
  } cases[] = {
      {"consent",
       std::nullopt,
       nullptr,
       View::Consent,
       {"consentCard"},
       {"privacyPolicyLink", "acceptConsentButton", "declineConsentButton"}},
      {"consent_stored_false",
       false,
       nullptr,
       View::Consent,
       {"consentCard"},
       {"privacyPolicyLink", "acceptConsentButton", "declineConsentButton"}},
      {"declined",
       std::nullopt,
       [](auto& t) { t.click("declineConsentButton"); },
       View::Declined,
       {"declinedCard"},
       {"backToConsentButton"}},
      {"loading", true, nullptr, View::Loading, {"loadingView"}, {}},
      {"error",
       true,
       [](auto& t) {
         // The error is set directly, since the held attempt never gets far enough to fail.
         t.controller()->showError(
             "Не удалось запустить приложение. Проверьте интернет и повторите.");
         t.settle();
       },
       View::Error,
       {"loadingView", "errorCard"},
       {"retryButton"}},
  };
  const char* const parts[] = {"consentCard", "declinedCard", "loadingView", "errorCard"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.consent);
    if (c.then) c.then(*this);
    EXPECT_EQ(controller()->view(), c.view);
    for (const char* part : parts) {
      EXPECT_EQ(find(part)->isVisible(), c.parts.count(part) == 1) << part;
    }
    EXPECT_EQ(visibleControls(), c.controls);
    // The frame is under every view.
    EXPECT_TRUE(find("startupBackground")->isVisible());
    EXPECT_EQ(find("startupBackground")->property("status").toInt(), 1);  // Image.Ready
    shot(c.name);
    TearDown();
  }
}

// Logo 0.18 of the width within 58..82, spinner 62 and 58 below it, the
// column centred with its top at 0.28 of the height but never above 190.
TEST_F(StartupGateScreenTest, LoadingViewLaysOutFromItsSpace) {
  const struct {
    QSize size;
    // 0.18 * 390 gives 70.2; 240 and 300 wide give 43.2 and 54, both raised to 58; 600 wide gives
    // 108, cut to 82.
    double logo;
    // 0.28 * 844 gives 236.32; heights of 600 and 400 give 168 and 112, both moved down to 190.
    double top;
  } cases[] = {
      {{390, 844}, 70.2, 236.32}, {{240, 844}, 58, 236.32}, {{600, 844}, 82, 236.32},
      {{390, 600}, 70.2, 190},    {{300, 400}, 58, 190},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    open(true, c.size);
    QQuickItem* logo = find("startupLogo");
    QQuickItem* spinner = find("startupSpinner");
    ASSERT_TRUE(logo && spinner);
    EXPECT_NEAR(logo->property("fontSize").toDouble(), c.logo, 1e-9);
    const QRectF l = sceneRect(logo);
    const QRectF s = sceneRect(spinner);
    EXPECT_NEAR(l.top(), c.top, 1e-6);
    EXPECT_NEAR(l.height(), c.logo, 1e-6);
    EXPECT_NEAR(s.top() - l.bottom(), 58, 1e-6);
    EXPECT_EQ(s.size(), QSizeF(62, 62));
    EXPECT_NEAR(l.center().x(), c.size.width() / 2.0, 0.5);
    EXPECT_NEAR(s.center().x(), c.size.width() / 2.0, 0.5);
    // The logo is set in the bundled serif at that size, not a fallback.
    const QFont font = logo->property("font").value<QFont>();
    // QFontInfo reports the font actually matched, whereas QFont would only repeat the family
    // asked for.
    EXPECT_EQ(QFontInfo(font).family(), "Instrument Serif");
    EXPECT_LE(std::abs(QFontInfo(font).pixelSize() - c.logo), 1);
    TearDown();
  }
}

// Declining and going back, by mouse and by keyboard, stores nothing and
// sends nothing; accepting stores the consent and shows the loading view.
TEST_F(StartupGateScreenTest, DeclineBackAndAccept) {
  // Space, Return and the keypad's Enter are each used on one button along the way, so all three
  // keys are covered.
  open(std::nullopt);
  click("declineConsentButton");
  EXPECT_EQ(controller()->view(), View::Declined);
  ASSERT_TRUE(tabTo("backToConsentButton"));
  key(Qt::Key_Space);
  EXPECT_EQ(controller()->view(), View::Consent);
  ASSERT_TRUE(tabTo("declineConsentButton"));
  key(Qt::Key_Return);
  EXPECT_EQ(controller()->view(), View::Declined);
  click("backToConsentButton");
  EXPECT_EQ(controller()->view(), View::Consent);
  EXPECT_FALSE(preferences_->containsKey("data_consent_accepted_v1"));
  EXPECT_FALSE(fs::exists(dir_ / "p.json"));
  EXPECT_TRUE(calls_.empty());

  ASSERT_TRUE(tabTo("acceptConsentButton"));
  key(Qt::Key_Enter);
  EXPECT_EQ(controller()->view(), View::Loading);
  EXPECT_EQ(preferences_->getBool("data_consent_accepted_v1"), true);
  std::ifstream file(dir_ / "p.json");
  // Read back from disk to show that the consent outlives the process. The file did not exist
  // before, so the text comes from the store itself.
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find(R"("data_consent_accepted_v1":true)"), std::string::npos) << text;
}

// The mouse and the keyboard must each launch the page once, with the same call, and leave the
// consent view open.
TEST_F(StartupGateScreenTest, PrivacyLineOpensThePrivacyPage) {
  open(std::nullopt);
  click("privacyPolicyLink");
  ASSERT_TRUE(tabTo("privacyPolicyLink"));
  key(Qt::Key_Space);
  const std::string url = controller()->privacyPolicyUrl();
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_EQ(url.substr(url.size() - 8), "/privacy");
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_NE(calls_[0].find(url), std::string::npos) << calls_[0];
  EXPECT_EQ(calls_[0], calls_[1]);
  EXPECT_EQ(controller()->view(), View::Consent);
}

TEST_F(StartupGateScreenTest, RetryClearsTheErrorCardAtOnce) {
  open(true);
  const QString text = "Не удалось подключиться к сервису. Проверьте интернет и повторите.";
  controller()->showError(text);
  settle();
  EXPECT_EQ(find("errorCardText")->property("text").toString(), text);
  // The logo and spinner stay, and keep turning, under the card.
  auto* spinner = qobject_cast<CorvantaSpinner*>(find("startupSpinner"));
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->running());
  QQuickItem* retry = find("retryButton");
  // Sent directly rather than through click(), whose settle() would run the queued work and hide a
  // late change of view.
  QTest::mouseClick(&window_, Qt::LeftButton, {}, sceneRect(retry).center().toPoint());
  // Before any queued work runs, the card is gone.
  QCoreApplication::processEvents();
  EXPECT_EQ(controller()->view(), View::Loading);
  EXPECT_FALSE(find("errorCard")->isVisible());
  EXPECT_TRUE(controller()->errorText().isEmpty());
  // Error card: 24 from the sides, 28 from the bottom.
  controller()->showError(text);
  settle();
  const QRectF card = sceneRect(find("errorCard"));
  // In the default 390 by 844 window the right edge falls at 366 and the bottom edge at 816.
  EXPECT_NEAR(card.left(), 24, 1e-6);
  EXPECT_NEAR(card.right(), 390 - 24, 1e-6);
  EXPECT_NEAR(card.bottom(), 844 - 28, 1e-6);
}

// Every control: hand cursor, a place in the Tab order, an accessible name.
TEST_F(StartupGateScreenTest, ControlsShowTheHandAndHaveNames) {
  open(std::nullopt);
  // Only the consent view is showing, yet all the controls must be found, because find() also
  // returns hidden items.
  for (const char* name : kControls) {
    SCOPED_TRACE(name);
    QQuickItem* item = find(name);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->activeFocusOnTab());
    QQuickItem* area = nullptr;
    for (QQuickItem* child : item->childItems()) {
      // Matched by class name, as Qt has no public header for the mouse area's class.
      if (child->inherits("QQuickMouseArea")) area = child;
    }
    ASSERT_TRUE(area);
    EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(item->property("accessibleName").toString().isEmpty());
  }
}

// In a short window the consent card scrolls; its width stays inside.
TEST_F(StartupGateScreenTest, ConsentCardScrollsWhenTallerThanTheWindow) {
  open(std::nullopt, {390, 480});
  QQuickItem* area = find("consentCard");
  QQuickItem* card = area->findChild<QQuickItem*>("gateCard");
  ASSERT_TRUE(card);
  EXPECT_LE(card->width(), 390 - 2 * 20);
  EXPECT_GT(area->property("contentHeight").toDouble(), 480);
  // The last control can be reached by keyboard and is scrolled into view
  // by the user's wheel; here: moving the content shows it.
  area->setProperty("contentY", area->property("contentHeight").toDouble() - 480);
  settle();
  // The content now stands at its far end, contentHeight - 480, so the last button must lie wholly
  // between 0 and 480.
  const QRectF decline = sceneRect(find("declineConsentButton"));
  EXPECT_LE(decline.bottom(), 480);
  EXPECT_GE(decline.top(), 0);
}

TEST_F(StartupGateScreenTest, TextsAreSetInManrope) {
  open(true);
  controller()->showError("x");
  settle();
  QQuickItem* logoText = find("startupLogo");
  int texts = 0;
  // The search goes through the whole tree, so texts of hidden views are checked too; the logo is
  // left out because it uses the serif.
  for (QQuickItem* item : app_->rootItem()->findChildren<QQuickItem*>()) {
    if (!item->inherits("QQuickText") || item == logoText) continue;
    ++texts;
    EXPECT_EQ(QFontInfo(item->property("font").value<QFont>()).family(), "Manrope")
        << item->property("text").toString().toStdString();
  }
  // Keeps the test from passing when the loop finds few texts or none.
  EXPECT_GT(texts, 10);
}

}  // namespace
}  // namespace corvanta
