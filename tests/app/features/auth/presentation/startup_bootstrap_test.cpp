// The start-up screen's device session against the service stand-in over
// real TLS: the scripted tunnel plug-in and the real host handlers answer the
// channels, and every "startup" line is checked in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/device/device_metadata.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/features/auth/data/device_bootstrap_repository.h"
#include "app/features/auth/presentation/startup_gate_screen_controller.h"
#include "app/features/wireguard/presentation/vpn_state_provider.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "tests/app/features/wireguard/presentation/vpn_test_rig.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using devserver::DevserverProcess;
using testing::FakeHost;
using testing::FakeTunnel;
using testing::LogFolder;
using Json = nlohmann::ordered_json;
using View = StartupGateScreenController::View;

const std::string kUnreachable = StartupGateScreenController::kServiceUnreachableText;
const std::string kStartFailed = StartupGateScreenController::kStartFailedText;

bool waitUntil(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}
template <typename T>
T await(const async::Future<T>& f) {
  EXPECT_TRUE(waitUntil([&] { return f.ready(); }));
  return f.get();
}

// A loopback port that nothing listens on (bound, read, closed).
int closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const int port = server.serverPort();
  server.close();
  return port;
}

class FixedFacts final : public DeviceFacts {
 public:
  bool randomFails = false;
  std::string osVersion() const override { return "Debian GNU/Linux 12 (bookworm)"; }
  std::string locale() const override { return "ru-RU"; }
  std::string hostName() const override { return "desk-01"; }
  std::string applicationVersionText() const override { return "1.7.1+67"; }
  std::array<uint8_t, 16> secureRandomBytes() const override {
    if (randomFails) throw std::runtime_error("no secure random source");
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  }
};

// Startup lines as "event" or "event {extra}", and the error tags written
// along the way, in order.
struct StartupLog {
  std::vector<std::string> events;
  std::vector<LogFolder::Line> errors;
};

// One start-up screen with the app's services as the program wires them,
// over its own stand-in (or base_url when a test points the client
// elsewhere), preferences and log.
class Rig {
 public:
  explicit Rig(bool consent = true, std::string baseUrl = "") {
    prefs_path_ = fs::temp_directory_path() / ("corvanta-startup-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(counter_++) + ".json");
    fs::remove(prefs_path_);
    base_url_ = baseUrl.empty() ? server.base_url() : baseUrl;
    preferences = await(PreferencesStore::load(prefs_path_));
    if (consent) await(preferences->setBool(StartupGateScreenController::kConsentKey, true));
    providers = std::make_shared<ProviderContainer>([this](std::shared_ptr<TokenStorage> tokens) {
      HttpClientOptions options;
      options.baseUrl = base_url_;
      options.extraCaFiles.push_back(server.ca_path());
      return createHttpClient(std::move(tokens), options);
    });
    providers->overridePreferences(preferences);
    // Nothing here connects: a probe would be a fault, and goes nowhere.
    providers->installVpnNotifierFactory(
        vpnNotifierFactory(&pipe.application(), [](std::string server) {
          ADD_FAILURE() << "DNS probe to " << server;
          return async::Future<bool>::FromValue(false);
        }));
  }
  ~Rig() {
    controller.reset();
    providers->vpnNotifier()->dispose();
    waitUntil([] { return false; }, 20);
    fs::remove(prefs_path_);
  }

  // The payload an attempt sends (the identity settles on the first
  // assembly and stays).
  DeviceMetadataPayload Payload() {
    auto device = std::make_shared<DeviceClient>(&pipe.application());
    return await(loadDeviceMetadataPayload(device, preferences, facts));
  }
  void StoreToken(const std::string& token, const std::string& binding) {
    await(providers->tokenStorage()->saveToken(token, binding));
  }
  // A session the stand-in knows for this device, stored with its binding.
  std::string SignIn() {
    auto answer = await(
        bootstrapDeviceSession(providers->httpClient(), providers->tokenStorage(), Payload()));
    server.ClearRequests();
    return answer.token;
  }

  void Open() {
    controller = std::make_unique<StartupGateScreenController>(
        ScreenContext{providers, &pipe.application(),
                      [this](const std::string& l) { navigations.push_back(l); }},
        facts);
  }
  // Waits for the end of the attempt that is running or about to run.
  void Finish() {
    const size_t before = Ends();
    ASSERT_TRUE(waitUntil([&] { return Ends() > before; }));
    // The steps after the last line.
    waitUntil([] { return false; }, 50);
  }
  size_t Ends() const {
    size_t n = 0;
    for (const auto& l : log.Lines()) {
      if ((l.tag == "startup" &&
           (l.message == "bootstrap_success" || l.message == "bootstrap_failed")) ||
          l.tag == "startup_bootstrap_unhandled") {
        ++n;
      }
    }
    return n;
  }
  // "startup" lines as "event" or "event {extra}", in order.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const auto& l : log.Tagged("startup")) {
      out.push_back(l.extra.empty() ? l.message : l.message + " " + l.extra.dump());
    }
    return out;
  }
  // The failures logged along the way, by tag, in order.
  std::vector<LogFolder::Line> Errors() const {
    std::vector<LogFolder::Line> out;
    for (const auto& l : log.Lines()) {
      if (l.tag.rfind("startup_", 0) == 0) out.push_back(l);
    }
    return out;
  }
  std::vector<std::string> ErrorTags() const {
    std::vector<std::string> out;
    for (const auto& l : Errors()) out.push_back(l.tag);
    return out;
  }
  std::vector<Json> Requests(const std::string& path = "") const {
    std::vector<Json> out;
    for (const auto& r : server.ReceivedRequests()) {
      if (path.empty() || r["path"] == path) out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& r : Requests()) {
      out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    }
    return out;
  }
  static Json Authorization(const Json& request) {
    return request["headers"].contains("authorization") ? request["headers"]["authorization"]
                                                        : Json(nullptr);
  }
  static Json BearerOf(const std::string& token) {
    return DevserverProcess::JournaledAuthorization("Bearer " + token);
  }
  AuthState Auth() const { return providers->authState()->state(); }
  std::optional<std::string> Token() const { return await(providers->tokenStorage()->getToken()); }
  std::optional<std::string> Binding() const {
    return await(providers->tokenStorage()->getIdentityBinding());
  }

  engine::QtTaskRunner runner;
  async::QtClock clock;
  async::ScopedRuntime runtime{&runner, &clock};
  LogFolder log;
  DevserverProcess server;
  engine::MessengerPipe pipe{&runner};
  FakeTunnel tunnel{&pipe.platform()};
  FakeHost host{&pipe.platform()};
  std::shared_ptr<FixedFacts> facts = std::make_shared<FixedFacts>();
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<ProviderContainer> providers;
  std::unique_ptr<StartupGateScreenController> controller;
  std::vector<std::string> navigations;

 private:
  static inline int counter_ = 0;
  fs::path prefs_path_;
  std::string base_url_;
};

std::string Checked(bool token, bool binding, bool matches) {
  return "local_token_checked " + Json{{"hasSessionToken", token},
                                       {"hasIdentityBinding", binding},
                                       {"sessionMatchesDevice", matches},
                                       {"stableIdSource", "linux_xdg"},
                                       {"deviceIntegrityStatus", "unknown"}}
                                      .dump();
}
// The head of an attempt's lines, then the VPN steps and the success.
std::vector<std::string> Succeeded(std::vector<std::string> head) {
  for (const char* e : {"vpn_load_config_start", "vpn_load_config_done", "vpn_sync_stage_start",
                        "vpn_sync_stage_done", "bootstrap_success"}) {
    head.push_back(e);
  }
  return head;
}
const std::string kNewSessionReady = R"(new_device_session_bootstrap_finished {"ready":true})";
const std::string kNewSessionFailed = R"(new_device_session_bootstrap_finished {"ready":false})";

class StartupBootstrapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "startup_bootstrap_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};

// First start: nothing is sent before consent; after it a new device session
// is made without "Authorization", the VPN is loaded and the app goes home.
TEST_F(StartupBootstrapTest, FreshInstallAsksConsentThenMakesASession) {
  Rig rig(/*consent=*/false);
  rig.Open();
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(rig.controller->view(), View::Consent);
  EXPECT_TRUE(rig.Requests().empty());
  EXPECT_TRUE(rig.Events().empty());

  rig.controller->acceptConsent();
  rig.Finish();
  EXPECT_EQ(rig.Events(),
            Succeeded({"bootstrap_start", Checked(false, false, false), kNewSessionReady}));
  EXPECT_TRUE(rig.Errors().empty());
  EXPECT_EQ(rig.navigations, std::vector<std::string>{"/home"});
  EXPECT_EQ(rig.Auth(), (AuthState{true, true}));
  EXPECT_EQ(rig.controller->view(), View::Loading);
  EXPECT_FALSE(rig.controller->bootstrapping());

  EXPECT_EQ(rig.Paths(),
            (std::vector<std::string>{"POST /api/device/bootstrap", "GET /api/wireguard/config"}));
  const Json boot = rig.Requests("/api/device/bootstrap").at(0);
  EXPECT_EQ(Rig::Authorization(boot), nullptr);
  const DeviceMetadataPayload payload = rig.Payload();
  EXPECT_EQ(Json::parse(boot["body"].get<std::string>()), payload.toJson());
  ASSERT_TRUE(rig.Token());
  EXPECT_EQ(rig.Binding(), payload.sessionBindingKey());
  // The configuration is asked for with the new token; the stage was read.
  EXPECT_EQ(Rig::Authorization(rig.Requests("/api/wireguard/config").at(0)),
            Rig::BearerOf(*rig.Token()));
  EXPECT_TRUE(rig.providers->vpnNotifier()->state().config);
  EXPECT_GE(rig.tunnel.count(channels::wireguard_tunnel::kStage), 1);
}

// A stored token is kept while it works or the service cannot say, and is
// replaced when it belongs to another device or the service refuses it.
TEST_F(StartupBootstrapTest, StoredTokenIsKeptOrReplaced) {
  enum class Stored { valid, otherDevice, revoked };
  const struct {
    const char* name;
    Stored stored;
    bool offline;
    std::vector<std::string> events;
    std::vector<std::string> errorTags;
    std::vector<std::string> paths;
  } cases[] = {
      {"valid",
       Stored::valid,
       false,
       Succeeded({"bootstrap_start", Checked(true, true, true),
                  R"(existing_session_validated {"valid":true})"}),
       {},
       {"GET /api/me", "POST /api/device/metadata", "GET /api/wireguard/config"}},
      {"binding of another device",
       Stored::otherDevice,
       false,
       Succeeded({"bootstrap_start", Checked(true, true, false),
                  R"(local_token_identity_mismatch {"hasIdentityBinding":true})",
                  kNewSessionReady}),
       {},
       {"POST /api/device/bootstrap", "GET /api/wireguard/config"}},
      {"offline",
       Stored::valid,
       true,
       Succeeded({"bootstrap_start", Checked(true, true, true),
                  R"(existing_session_validated {"valid":true})"}),
       {"startup_validate_session_http"},
       {}},
      {"401 on the session check",
       Stored::revoked,
       false,
       Succeeded({"bootstrap_start", Checked(true, true, true),
                  R"(existing_session_validated {"valid":false})", kNewSessionReady}),
       {"startup_validate_session_http"},
       {"GET /api/me", "POST /api/device/bootstrap", "GET /api/wireguard/config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string offlineUrl = "https://localhost:" + std::to_string(closedPort());
    Rig rig(true, c.offline ? offlineUrl : "");
    const std::string binding = rig.Payload().sessionBindingKey();
    std::string token = "revoked-token";
    if (c.stored == Stored::valid && !c.offline) token = rig.SignIn();
    if (c.offline) token = "stored-token";
    rig.StoreToken(token, c.stored == Stored::otherDevice ? "linux:another-fingerprint" : binding);

    rig.Open();
    rig.Finish();
    EXPECT_EQ(rig.Events(), c.events);
    EXPECT_EQ(rig.ErrorTags(), c.errorTags);
    EXPECT_EQ(rig.Paths(), c.paths);
    EXPECT_EQ(rig.navigations, std::vector<std::string>{"/home"});
    EXPECT_EQ(rig.Auth(), (AuthState{true, true}));
    EXPECT_EQ(rig.Binding(), binding);
    for (const Json& r : rig.Requests()) {
      SCOPED_TRACE(r["path"].dump());
      // A replaced token is never presented, not even to make the new one.
      const bool replaced = c.stored != Stored::valid;
      if (r["path"] == "/api/device/bootstrap") {
        EXPECT_EQ(Rig::Authorization(r), nullptr);
      } else if (r["path"] == "/api/me" || !replaced) {
        EXPECT_EQ(Rig::Authorization(r), Rig::BearerOf(token));
      } else {
        EXPECT_EQ(Rig::Authorization(r), Rig::BearerOf(*rig.Token()));
      }
    }
    if (c.stored == Stored::valid) {
      EXPECT_EQ(rig.Token(), token);
    } else {
      EXPECT_NE(rig.Token().value_or(""), token);
      EXPECT_FALSE(rig.Token().value_or("").empty());
    }
    const auto errors = rig.Errors();
    if (c.offline) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].extra["statusCode"], nullptr);
      EXPECT_EQ(errors[0].extra["type"], "connectionError");
      // The VPN steps ran all the same; loading failed inside the controller.
      EXPECT_FALSE(rig.providers->vpnNotifier()->state().config);
    }
    if (c.stored == Stored::revoked) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].extra["statusCode"], 401);
      EXPECT_EQ(errors[0].extra["type"], "badResponse");
    }
  }
}

// Every failure of the new device session ends on the error card with the
// service text, not authenticated, with nothing stored and no navigation;
// the next attempt, made by "Повторить", succeeds.
TEST_F(StartupBootstrapTest, FailedNewSessionShowsTheCardAndRetrySucceeds) {
  const struct {
    const char* name;
    Json fault;
    std::string tag;
    Json statusCode;  // for the HTTP failures
    std::string type;
    std::string errorText;  // a fragment of the logged error otherwise
  } cases[] = {
      {"empty answer",
       {{"kind", "empty_body"}},
       "startup_bootstrap_device",
       nullptr,
       "",
       std::string(kEmptyAnswerMessage)},
      {"malformed JSON",
       {{"kind", "malformed_json"}},
       "startup_bootstrap_device_http",
       200,
       "unknown",
       ""},
      {"token is a number",
       {{"kind", "status"}, {"status", 200}, {"body", {{"token", 42}}}},
       "startup_bootstrap_device",
       nullptr,
       "",
       "\"token\" is not a text"},
      {"empty token",
       {{"kind", "status"}, {"status", 200}, {"body", {{"token", ""}}}},
       "startup_bootstrap_device",
       nullptr,
       "",
       "\"token\" is empty"},
      {"5xx",
       {{"kind", "status"}, {"status", 503}, {"body", {{"message", "maintenance"}}}},
       "startup_bootstrap_device_http",
       503,
       "badResponse",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Json fault = c.fault;
    fault["path"] = "/api/device/bootstrap";
    rig.server.QueueFault(fault);
    rig.Open();
    rig.Finish();
    EXPECT_EQ(rig.Events(),
              (std::vector<std::string>{"bootstrap_start", Checked(false, false, false),
                                        kNewSessionFailed, "bootstrap_failed"}));
    const auto errors = rig.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tag, c.tag);
    if (!c.type.empty()) {
      EXPECT_EQ(errors[0].extra["statusCode"], c.statusCode);
      EXPECT_EQ(errors[0].extra["type"], c.type);
    } else {
      EXPECT_NE(errors[0].extra["error"].get<std::string>().find(c.errorText), std::string::npos)
          << errors[0].extra.dump();
    }
    EXPECT_EQ(rig.controller->view(), View::Error);
    EXPECT_EQ(rig.controller->errorText().toStdString(), kUnreachable);
    EXPECT_EQ(rig.Auth(), (AuthState{false, true}));
    EXPECT_FALSE(rig.Token());
    EXPECT_FALSE(rig.Binding());
    EXPECT_TRUE(rig.navigations.empty());
    EXPECT_EQ(rig.Paths(), std::vector<std::string>{"POST /api/device/bootstrap"});

    rig.controller->retry();
    EXPECT_EQ(rig.controller->view(), View::Loading);
    rig.Finish();
    EXPECT_EQ(rig.navigations, std::vector<std::string>{"/home"});
    EXPECT_EQ(rig.Auth(), (AuthState{true, true}));
    EXPECT_TRUE(rig.Token());
    EXPECT_EQ(rig.controller->view(), View::Loading);
    EXPECT_EQ(rig.Events().back(), "bootstrap_success");
  }
}

// A failure outside the requests (here the device metadata: no secure random
// source for the install id) ends on the start text.
TEST_F(StartupBootstrapTest, UnexpectedFailureShowsTheStartText) {
  Rig rig;
  rig.facts->randomFails = true;
  rig.Open();
  rig.Finish();
  EXPECT_EQ(rig.Events(), std::vector<std::string>{"bootstrap_start"});
  EXPECT_EQ(rig.ErrorTags(), std::vector<std::string>{"startup_bootstrap_unhandled"});
  EXPECT_EQ(rig.controller->view(), View::Error);
  EXPECT_EQ(rig.controller->errorText().toStdString(), kStartFailed);
  EXPECT_EQ(rig.Auth(), (AuthState{false, true}));
  EXPECT_TRUE(rig.Requests().empty());
  EXPECT_TRUE(rig.navigations.empty());
}

// The screen goes while the service is still answering: the attempt ends
// against the services (authentication state, token), touches no screen and
// navigates nowhere.
TEST_F(StartupBootstrapTest, ScreenGoneWhileAnAttemptEnds) {
  const struct {
    const char* name;
    Json fault;
    AuthState auth;
    bool token;
  } cases[] = {
      {"success", {{"kind", "delay"}, {"delay_ms", 400}}, {true, true}, true},
      {"service failure",
       {{"kind", "status"}, {"status", 503}, {"delay_ms", 400}},
       {false, true},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Json fault = c.fault;
    fault["path"] = "/api/device/bootstrap";
    rig.server.QueueFault(fault);
    rig.Open();
    ASSERT_TRUE(waitUntil([&] { return !rig.log.Tagged("api_request").empty(); }));
    rig.controller.reset();
    rig.Finish();
    EXPECT_EQ(rig.Auth(), c.auth);
    EXPECT_EQ(rig.Token().has_value(), c.token);
    EXPECT_TRUE(rig.navigations.empty());
    EXPECT_EQ(rig.ErrorTags().size(), c.token ? 0u : 1u);
  }
}

}  // namespace
}  // namespace corvanta
