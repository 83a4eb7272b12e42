// The home screen's controller against the service stand-in over real TLS on
// loopback: the scripted tunnel plug-in and the real host handlers answer the
// channels, every timer runs on the fake clock, and the menu's animation is
// stepped by hand.
#include "app/features/home/presentation/home_screen_controller.h"

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/runtime.h"
#include "app/core/device/device_metadata.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/features/auth/data/device_bootstrap_repository.h"
#include "app/features/wireguard/presentation/vpn_notifier.h"
#include "app/features/wireguard/presentation/vpn_state_provider.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "standin_session.h"
#include "tests/app/features/wireguard/presentation/vpn_test_rig.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
namespace wg = channels::wireguard_tunnel;
using devserver::DevserverProcess;
using testing::FakeHost;
using testing::FakeTunnel;
using testing::LogFolder;
using Json = nlohmann::ordered_json;
using Result = HomeScreenController::DialogResult;
using Route = HomeScreenController::SidebarRoute;
using std::chrono::milliseconds;

bool until(const std::function<bool()>& done, int limitMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}
void spin(int ms = 120) {
  until([] { return false; }, ms);
}
template <typename T>
T await(const async::Future<T>& f) {
  EXPECT_TRUE(until([&] { return f.ready(); }));
  return f.get();
}

// Qt's animations, stepped by the test instead of the wall clock.
class SteppedAnimations : public QAnimationDriver {
 public:
  qint64 elapsed() const override { return now_; }
  void step(int ms) {
    spin(20);  // a started animation registers from the event loop
    for (int i = 0; i < ms; i += 16) {
      now_ += 16;
      advance();
    }
    spin(20);
  }

 private:
  qint64 now_ = 0;
};

// One home screen with the app's services as the program wires them, over
// the suite's stand-in, its own preferences and a fresh device session.
class Rig {
 public:
  explicit Rig(DevserverProcess& server) : server_(server) {
    prefs_path_ = fs::temp_directory_path() / ("corvanta-home-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter_++) + ".json");
    fs::remove(prefs_path_);
    preferences = await(PreferencesStore::load(prefs_path_));
    providers = std::make_shared<ProviderContainer>([this](std::shared_ptr<TokenStorage> tokens) {
      HttpClientOptions options;
      options.baseUrl = server_.base_url();
      options.extraCaFiles.push_back(server_.ca_path());
      return createHttpClient(std::move(tokens), options);
    });
    providers->overridePreferences(preferences);
    // The probe after a connect goes nowhere.
    providers->installVpnNotifierFactory(vpnNotifierFactory(
        &pipe.application(), [](std::string) { return async::Future<bool>::FromValue(false); }));
    messages_ = providers->messageBar()->listen([this](const std::optional<std::string>& text) {
      if (text) shown.push_back(*text);
    });

    // A session for this device, as the start-up screen leaves it.
    (void)await(
        bootstrapDeviceSession(providers->httpClient(), providers->tokenStorage(),
                               testing::testDevicePayload("home-" + std::to_string(::getpid()) +
                                                          "-" + std::to_string(counter_))));
    providers->authState()->setAuthenticated(true);
  }
  ~Rig() {
    controller.reset();
    providers->vpnNotifier()->dispose();
    spin(20);
    fs::remove(prefs_path_);
  }

  // Opens the page and waits until its load has ended (the stage read last).
  void Open() {
    const size_t before = Requests("/api/me");
    controller = std::make_unique<HomeScreenController>(
        ScreenContext{providers, &pipe.application(),
                      [this](const std::string& location) { navigations.push_back(location); }});
    ASSERT_TRUE(until([&] { return Requests("/api/me") > before; }));
    spin();
  }
  size_t Requests(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server_.ReceivedRequests()) n += r["path"] == path;
    return n;
  }
  std::vector<std::string> DialogKinds() const {
    std::vector<std::string> kinds;
    for (const QVariant& d : controller->dialogs()) {
      kinds.push_back(d.toMap().value("kind").toString().toStdString());
    }
    return kinds;
  }
  int DialogId(size_t index) const {
    return controller->dialogs().at(static_cast<int>(index)).toMap().value("id").toInt();
  }
  // Runs the loop and moves the fake clock along in small steps until
  // `done`: for waits whose timers start after a channel answer.
  bool Drive(const std::function<bool()>& done) {
    return until([&] {
      clock.Advance(milliseconds(50));
      return done();
    });
  }
  // A toggle from the tap to its end, with its fixed waits. The clock stays
  // until the tunnel is asked, so no request before that times out on it.
  void FinishToggle() {
    ASSERT_TRUE(until([&] { return tunnel.count(wg::kStart) + tunnel.count(wg::kStop) > 0; }));
    ASSERT_TRUE(Drive([&] { return !controller->vpnBusy(); }));
    spin();
  }
  void SetLifecycle(AppLifecycleState state) { providers->appLifecycle()->set(state); }

  engine::QtTaskRunner runner;
  async::FakeClock clock;
  async::ScopedRuntime runtime{&runner, &clock};
  LogFolder log;
  engine::MessengerPipe pipe{&runner};
  FakeTunnel tunnel{&pipe.platform()};
  FakeHost host{&pipe.platform()};
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<ProviderContainer> providers;
  std::unique_ptr<HomeScreenController> controller;
  std::vector<std::string> navigations;
  // Every text the message bar has shown, in order.
  std::vector<std::string> shown;

 private:
  static inline int counter_ = 0;
  DevserverProcess& server_;
  fs::path prefs_path_;
  Subscription messages_;
};

class HomeScreenControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "home_screen_controller_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    animations_ = new SteppedAnimations();
    animations_->install();
    server_ = new DevserverProcess();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    server_->ClearFaults();
    server_->SetNotices({{"access_notice", nullptr}, {"app_update", nullptr}});
  }

  static DevserverProcess& server() { return *server_; }
  static void Animate(int ms = 400) { animations_->step(ms); }

  static inline DevserverProcess* server_ = nullptr;
  static inline SteppedAnimations* animations_ = nullptr;
};

// The power button by the stage it sees: an active stage disconnects without
// asking for the profile; anything else refreshes the profile, then connects.
TEST_F(HomeScreenControllerTest, ToggleActsOnTheStageItSees) {
  const struct {
    const char* pluginStage;
    bool connects;
    const char* stageAfter;
  } cases[] = {
      {"disconnected", true, "connected"},  {"invalid", true, "connected"},
      {"connected", false, "disconnected"}, {"connecting", false, "disconnected"},
      {"preparing", false, "disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pluginStage);
    Rig rig(server());
    rig.tunnel.stage = c.pluginStage;
    rig.Open();
    const size_t profiles = rig.Requests("/api/me");

    rig.controller->toggleVpn();
    EXPECT_TRUE(rig.controller->vpnBusy());
    EXPECT_TRUE(rig.controller->busy());
    rig.FinishToggle();
    if (c.connects) {
      EXPECT_EQ(rig.Requests("/api/me"), profiles + 1);
      EXPECT_EQ(rig.tunnel.count(wg::kStart), 1);
      EXPECT_EQ(rig.tunnel.count(wg::kStop), 0);
    } else {
      EXPECT_EQ(rig.Requests("/api/me"), profiles);
      EXPECT_EQ(rig.tunnel.count(wg::kStart), 0);
      EXPECT_EQ(rig.tunnel.count(wg::kStop), 1);
    }
    EXPECT_EQ(rig.controller->stage().toStdString(), c.stageAfter);
    EXPECT_EQ(rig.controller->connected(), c.connects);
    EXPECT_FALSE(rig.controller->busy());
    EXPECT_TRUE(rig.shown.empty());
  }
}

// Taps while a connect waits start nothing; a failed connect shows its text.
TEST_F(HomeScreenControllerTest, TapsWhileBusyStartNothingAndAFailureIsShown) {
  Rig rig(server());
  rig.Open();
  rig.tunnel.HoldStarts();
  rig.controller->toggleVpn();
  ASSERT_TRUE(until([&] { return rig.tunnel.held.size() == 1; }));
  rig.controller->toggleVpn();
  rig.controller->toggleVpn();
  spin();
  EXPECT_EQ(rig.tunnel.count(wg::kStart), 1);
  EXPECT_EQ(rig.tunnel.count(wg::kStop), 0);
  EXPECT_TRUE(rig.controller->vpnBusy());

  rig.tunnel.held.front()->Error(std::string(wg::kErrorPermission), "denied");
  rig.FinishToggle();
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown.front(), rig.providers->vpnNotifier()->state().error.value_or("none"));
  EXPECT_NE(rig.shown.front().find("(#12"), std::string::npos);
  EXPECT_EQ(rig.controller->stage(), "disconnected");
}

// The stage is polled every 3 s only while the application is resumed; a
// resume also reads the stage and the profile at once.
TEST_F(HomeScreenControllerTest, PollsOnlyWhileResumed) {
  Rig rig(server());
  rig.Open();
  EXPECT_TRUE(rig.controller->stagePolling());
  // Stage reads in units of one stage sync (a sync may ask more than once).
  const int before = rig.tunnel.count(wg::kStage);
  await(rig.providers->vpnNotifier()->syncStage());
  const int perSync = rig.tunnel.count(wg::kStage) - before;
  ASSERT_GT(perSync, 0);
  auto stageReads = [&] {
    spin(60);
    return rig.tunnel.count(wg::kStage) / perSync;
  };
  int reads = stageReads();
  rig.controller->startStagePolling();  // never doubled
  rig.clock.Advance(milliseconds(2999));
  EXPECT_EQ(stageReads(), reads);
  rig.clock.Advance(milliseconds(1));
  EXPECT_EQ(stageReads(), reads + 1);
  rig.clock.Advance(milliseconds(3000));
  EXPECT_EQ(stageReads(), reads + 2);

  for (AppLifecycleState away :
       {AppLifecycleState::hidden, AppLifecycleState::inactive, AppLifecycleState::paused}) {
    SCOPED_TRACE(std::string(appLifecycleStateName(away)));
    rig.SetLifecycle(away);
    EXPECT_FALSE(rig.controller->stagePolling());
    reads = stageReads();
    rig.clock.Advance(std::chrono::seconds(30));
    EXPECT_EQ(stageReads(), reads);

    const size_t profiles = rig.Requests("/api/me");
    rig.SetLifecycle(AppLifecycleState::resumed);
    EXPECT_TRUE(rig.controller->stagePolling());
    ASSERT_TRUE(until([&] { return rig.Requests("/api/me") == profiles + 1; }));
    spin(200);
    EXPECT_GT(stageReads(), reads);
    reads = stageReads();
    rig.clock.Advance(milliseconds(3000));
    EXPECT_EQ(stageReads(), reads + 1);
  }

  // A page opened behind a hidden window waits for the resume.
  rig.controller.reset();
  rig.SetLifecycle(AppLifecycleState::hidden);
  rig.Open();
  EXPECT_FALSE(rig.controller->stagePolling());
  rig.SetLifecycle(AppLifecycleState::resumed);
  EXPECT_TRUE(rig.controller->stagePolling());
}

// Two theme changes within the 480 ms lock change it once; the stored
// preference always matches what is shown, and the next page reads it.
TEST_F(HomeScreenControllerTest, ThemeChangesOnceWithinItsLock) {
  Rig rig(server());
  rig.Open();
  auto stored = [&] { return rig.preferences->getBool(HomeScreenController::kDarkModeKey); };
  EXPECT_FALSE(rig.controller->darkMode());

  rig.controller->toggleThemeMode();
  EXPECT_TRUE(rig.controller->darkMode());
  EXPECT_TRUE(rig.controller->themeSwitching());
  spin(60);
  rig.clock.Advance(milliseconds(100));
  rig.controller->toggleThemeMode();
  rig.controller->setThemeMode(false);
  EXPECT_TRUE(rig.controller->darkMode());
  rig.clock.Advance(milliseconds(379));
  spin(60);
  EXPECT_TRUE(rig.controller->themeSwitching());
  rig.clock.Advance(milliseconds(1));
  ASSERT_TRUE(until([&] { return !rig.controller->themeSwitching(); }));
  EXPECT_EQ(stored(), true);

  rig.controller->setThemeMode(true);  // already dark: nothing to do
  EXPECT_FALSE(rig.controller->themeSwitching());
  rig.controller->setThemeMode(false);
  spin(60);
  rig.clock.Advance(HomeScreenController::kThemeLock);
  ASSERT_TRUE(until([&] { return !rig.controller->themeSwitching(); }));
  EXPECT_EQ(stored(), false);
  EXPECT_FALSE(rig.controller->darkMode());

  rig.controller->toggleThemeMode();
  spin(60);
  rig.controller.reset();  // the lock ends without its page
  rig.clock.Advance(HomeScreenController::kThemeLock);
  spin(60);
  rig.Open();
  EXPECT_TRUE(rig.controller->darkMode());
  EXPECT_FALSE(rig.controller->themeSwitching());
}

// Menu drags on a 390-wide window (panel 351, edge strip 70.2).
TEST_F(HomeScreenControllerTest, MenuDrags) {
  const struct {
    const char* name;
    double openAt;  // the menu's value before the drag
    double startX;
    double delta;
    double velocity;
    double valueBeforeRelease;  // -1: the drag was ignored
    double valueAfter;
  } cases[] = {
      {"closed, 100 px from the edge: ignored", 0.0, 100, 100, 0, -1, 0.0},
      {"closed, inside the edge strip", 0.0, 70, 175.5, 0, 0.5, 1.0},
      {"partly open, 100 px from the edge", 0.3, 100, 35.1, 0, 0.4, 0.0},
      {"released at 0.6 flung left at -350: closes", 0.5, 200, 35.1, -350, 0.6, 0.0},
      {"released at 0.4 flung right at 350: opens", 0.5, 200, -35.1, 350, 0.4, 1.0},
      {"released at 0.9 at -301: closes", 0.5, 200, 140.4, -301, 0.9, 0.0},
      {"released at 0.1 at 301: opens", 0.5, 200, -140.4, 301, 0.1, 1.0},
      {"dragged past the end: held at 1", 0.5, 200, 500, 0, 1.0, 1.0},
  };
  Rig rig(server());
  rig.Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set the menu's value with a drag from the edge that is then cancelled.
    rig.controller->onMenuDragStart(0, 390);
    rig.controller->onMenuDragUpdate(-1000);
    rig.controller->onMenuDragUpdate(c.openAt * 351);
    rig.controller->onMenuDragCancel();
    rig.controller->onMenuDragUpdate(100);  // after a cancel: ignored
    ASSERT_NEAR(rig.controller->menuValue(), c.openAt, 1e-9);

    rig.controller->onMenuDragStart(c.startX, 390);
    rig.controller->onMenuDragUpdate(c.delta);
    if (c.valueBeforeRelease < 0) {
      EXPECT_EQ(rig.controller->menuValue(), c.openAt);
    } else {
      EXPECT_NEAR(rig.controller->menuValue(), c.valueBeforeRelease, 1e-9);
    }
    rig.controller->onMenuDragEnd(c.velocity);
    Animate();
    EXPECT_EQ(rig.controller->menuValue(), c.valueAfter);
  }
}

// The menu button, the support icon and the cards; a sidebar closed on
// another page opens on the menu next time.
TEST_F(HomeScreenControllerTest, SidebarNavigation) {
  Rig rig(server());
  rig.Open();
  Route route = Route::Menu;
  QObject::connect(rig.controller.get(), &HomeScreenController::sidebarRouteChanged,
                   [&] { route = rig.controller->sidebarRoute(); });

  rig.controller->toggleMenu();
  Animate();
  EXPECT_EQ(rig.controller->menuValue(), 1.0);
  rig.controller->openProfileRoute();
  EXPECT_EQ(route, Route::Profile);
  rig.controller->toggleMenu();  // back to the menu page, still open
  Animate();
  EXPECT_EQ(route, Route::Menu);
  EXPECT_EQ(rig.controller->menuValue(), 1.0);

  rig.controller->openProfileRoute();
  rig.controller->closeMenu();
  Animate();
  EXPECT_EQ(rig.controller->menuValue(), 0.0);
  EXPECT_EQ(route, Route::Menu);

  rig.controller->openSupportSidebar();
  Animate();
  EXPECT_EQ(route, Route::Support);
  EXPECT_EQ(rig.controller->menuValue(), 1.0);
  rig.controller->openSupportSidebar();  // open already: stays
  EXPECT_EQ(rig.controller->menuValue(), 1.0);
  rig.controller->toggleMenu();
  rig.controller->toggleMenu();  // on the menu page: closes
  Animate();
  EXPECT_EQ(rig.controller->menuValue(), 0.0);
  rig.controller->closeMenu();  // closed already: nothing runs
  EXPECT_EQ(rig.controller->menuValue(), 0.0);
}

// A 401 on load ends on "/splash" with the token gone and nothing shown;
// other failures show their coded text and keep the profile.
TEST_F(HomeScreenControllerTest, LoadFailures) {
  const std::string fallback = HomeScreenController::kProfileFallback;
  const struct {
    const char* name;
    Json fault;
    bool toSplash;
    std::string message;
  } cases[] = {
      {"401", {{"kind", "status"}, {"status", 401}}, true, ""},
      {"500",
       {{"kind", "status"}, {"status", 500}},
       false,
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"malformed JSON", {{"kind", "malformed_json"}}, false, fallback},
      {"no identifier",
       {{"kind", "status"}, {"status", 200}, {"body", {{"device_id", ""}}}},
       false,
       std::string(kMissingDeviceIdMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(server());
    rig.Open();
    const QString loaded = rig.controller->profileDeviceId();
    EXPECT_FALSE(loaded.isEmpty());
    Json fault = c.fault;
    fault["path"] = "/api/me";
    server().QueueFault(fault);
    await(rig.controller->load());
    spin();
    if (c.toSplash) {
      EXPECT_EQ(rig.navigations, std::vector<std::string>{"/splash"});
      EXPECT_EQ(rig.providers->authState()->state(), (AuthState{false, true}));
      EXPECT_EQ(await(rig.providers->tokenStorage()->getToken()), std::nullopt);
      EXPECT_TRUE(rig.shown.empty());
    } else {
      EXPECT_TRUE(rig.navigations.empty());
      EXPECT_EQ(rig.shown, std::vector<std::string>{c.message});
      EXPECT_EQ(rig.controller->profileDeviceId(), loaded);
    }
  }
}

// Notices: each shown once per signature, access forced before a connect,
// a required update that cannot be closed and shows after every answer, and
// an access notice above an update notice of the same answer.
TEST_F(HomeScreenControllerTest, Notices) {
  const Json access = {{"title", "Доступ ограничен"},
                       {"message", "Привяжите Telegram-бота"},
                       {"button_label", "Открыть бота"}};
  const Json recommended = {{"required", false},
                            {"recommended", true},
                            {"update_url", "https://127.0.0.1/update"},
                            {"message", "Есть новая версия"},
                            {"latest_version", "1.8.0"}};
  server().SetNotices({{"access_notice", access}, {"app_update", recommended}});
  Rig rig(server());
  rig.Open();
  EXPECT_EQ(rig.DialogKinds(), (std::vector<std::string>{"update", "access"}));
  const QVariantMap update = rig.controller->dialogs().at(0).toMap();
  EXPECT_EQ(update.value("latestVersion").toString(), "1.8.0");
  EXPECT_FALSE(update.value("required").toBool());

  // Closed, then not again for the same signatures.
  rig.controller->closeDialog(rig.DialogId(1), Result::Dismissed);
  rig.controller->closeDialog(rig.DialogId(0), Result::No);
  EXPECT_TRUE(rig.DialogKinds().empty());
  await(rig.controller->load());
  spin();
  EXPECT_TRUE(rig.DialogKinds().empty());

  // Another button label is another notice.
  Json relabelled = access;
  relabelled["button_label"] = "Привязать";
  server().SetNotices({{"access_notice", relabelled}});
  await(rig.controller->load());
  spin();
  EXPECT_EQ(rig.DialogKinds(), std::vector<std::string>{"access"});
  rig.controller->closeDialog(rig.DialogId(0), Result::Dismissed);

  // Before a connect the same notice shows again, but never twice at once.
  rig.controller->toggleVpn();
  rig.FinishToggle();
  EXPECT_TRUE(rig.controller->connected());
  EXPECT_EQ(rig.DialogKinds(), std::vector<std::string>{"access"});
  await(rig.controller->refreshAccessNoticeForActivation());
  spin();
  EXPECT_EQ(rig.DialogKinds(), std::vector<std::string>{"access"});
  rig.controller->closeDialog(rig.DialogId(0), Result::Dismissed);

  // A required update refuses every close and returns after every answer.
  Json required = recommended;
  required["required"] = true;
  server().SetNotices({{"access_notice", nullptr}, {"app_update", required}});
  await(rig.controller->load());
  spin();
  ASSERT_EQ(rig.DialogKinds(), std::vector<std::string>{"update"});
  const int id = rig.DialogId(0);
  for (Result r : {Result::Dismissed, Result::No, Result::Yes}) rig.controller->closeDialog(id, r);
  await(rig.controller->load());
  spin();
  EXPECT_EQ(rig.DialogKinds(), std::vector<std::string>{"update"});
  EXPECT_EQ(rig.DialogId(0), id);

  rig.controller.reset();
  rig.Open();
  EXPECT_EQ(rig.DialogKinds(), std::vector<std::string>{"update"});
}

// What runs on after the page has gone finishes against the services and
// touches nothing of the page.
TEST_F(HomeScreenControllerTest, OperationsOutliveThePage) {
  Rig rig(server());
  rig.Open();

  // A connect that fails after the page went: the state has the error,
  // nothing is shown.
  rig.tunnel.HoldStarts();
  rig.controller->toggleVpn();
  ASSERT_TRUE(until([&] { return rig.tunnel.held.size() == 1; }));
  rig.controller.reset();
  rig.tunnel.held.front()->Error(std::string(wg::kErrorPermission), "denied");
  ASSERT_TRUE(rig.Drive([&] { return !rig.providers->vpnNotifier()->state().processing; }));
  spin();
  EXPECT_TRUE(rig.providers->vpnNotifier()->state().error);
  EXPECT_TRUE(rig.shown.empty());

  // A load, a notice and a theme change cut off by the page going.
  server().SetNotices({{"access_notice", {{"message", "m"}}}});
  server().QueueFault({{"path", "/api/me"}, {"kind", "status"}, {"status", 500}});
  const size_t profiles = rig.Requests("/api/me");
  rig.controller = std::make_unique<HomeScreenController>(
      ScreenContext{rig.providers, &rig.pipe.application(), nullptr});
  rig.controller->setThemeMode(true);
  rig.controller->maybeShowAccessNotice(AccessNotice("t", "m", "b"), true);
  rig.controller.reset();
  ASSERT_TRUE(until([&] { return rig.Requests("/api/me") > profiles; }));
  spin(200);
  rig.clock.Advance(std::chrono::seconds(10));
  spin();
  EXPECT_TRUE(rig.shown.empty());
  EXPECT_EQ(rig.preferences->getBool(HomeScreenController::kDarkModeKey), true);
}

// Copying does nothing before any identifier is known; afterwards it copies
// the profile's identifier and says so.
TEST_F(HomeScreenControllerTest, CopyUserId) {
  Rig rig(server());
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  server().QueueFault({{"path", "/api/me"}, {"kind", "status"}, {"status", 503}});
  rig.Open();
  ASSERT_TRUE(rig.controller->profileDeviceId().isEmpty());
  rig.controller->copyUserId();
  EXPECT_EQ(clipboard->text(), "before");
  ASSERT_EQ(rig.shown.size(), 1u);  // the load's failure only

  await(rig.controller->load());
  const QString id = rig.controller->profileDeviceId();
  ASSERT_FALSE(id.isEmpty());
  rig.controller->copyUserId();
  EXPECT_EQ(clipboard->text(), id);
  rig.clock.Advance(MessageBar::kShowFor);
  EXPECT_EQ(rig.shown.back(), HomeScreenController::kIdCopiedText);
}

}  // namespace
}  // namespace corvanta
