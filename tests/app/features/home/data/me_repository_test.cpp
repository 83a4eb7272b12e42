/*
 * Runs fetchMe over HTTPS against a local development server and checks the parsed profile or the
 * text its failure turns into. The suite sends the logger to a temporary folder; each test then
 * gets its own server, preferences file and token storage. signIn bootstraps a device and stores
 * the token in tokens_, which every client built by the fixture shares, so sign-in has to come
 * before a fetch that should succeed. The fault table reuses one sign-in and restores server and
 * token state before each row.
 */
#include "app/features/home/data/me_repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/device/device_metadata.h"
#include "app/core/logging/app_logger.h"
#include "app/core/storage/token_storage.h"
#include "app/core/ui/error_messages.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "qt_event_wait.h"
#include "standin_session.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using devserver::DevserverProcess;
using Json = nlohmann::ordered_json;

// The home screen's fallback for a profile that cannot be loaded.
constexpr std::string_view kProfileFallback =
    "Не удалось загрузить данные профиля. Попробуйте еще раз. (#1000)";
const std::string kNoConnection =
    "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)";

using testing::closedLoopbackPort;
using testing::testDevicePayload;
using testing::waitFor;

// GoogleTest builds a new fixture object for each test, so server_ and its request log start fresh
// while the static folder and counter last for the whole suite.
class MeRepositoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureCoreApplication("me_repository_test");
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("corvanta-me-" + std::to_string(::getpid()));
    AppLogger::Testing::reset();
    // The logger sees just one variable, APPDATA, pointing at the temporary folder; any other
    // lookup comes back unset, so the real environment has no influence.
    AppLogger::Testing::setEnvironment([](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return dir_.string();
      return std::nullopt;
    });
    (void)AppLogger::initialize();
  }
  static void TearDownTestSuite() {
    // The logger is reset before the folder it was pointed at is deleted.
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }

  void SetUp() override {
    // The counter gives each test a new file name, prefs-0.json, then prefs-1.json and so on, so a
    // token saved by one test is not found by the next.
    auto prefs = PreferencesStore::load(dir_ / ("prefs-" + std::to_string(counter_++) + ".json"));
    waitFor(prefs);
    tokens_ = std::make_shared<TokenStorage>(prefs.get());
  }

  // An empty baseUrl means the test's own server. Its certificate authority has to be added as an
  // extra CA file, or the TLS handshake would not accept the server's certificate.
  std::shared_ptr<HttpClient> client(std::string baseUrl = {},
                                     async::Duration connect = async::Duration(10000)) {
    HttpClientOptions options;
    options.baseUrl = baseUrl.empty() ? server_.base_url() : baseUrl;
    options.extraCaFiles.push_back(server_.ca_path());
    options.connectTimeout = connect;
    return createHttpClient(tokens_, options);
  }

  // A session for this device, as the start-up gate makes one, with the
  // payload this app sends.
  void signIn(const std::string& stableId) {
    const DeviceMetadataPayload payload = testDevicePayload(stableId);
    auto boot = client()->post("/api/device/bootstrap", payload.toJson());
    waitFor(boot);
    // A fatal assertion leaves only this helper, not the calling test, which then carries on
    // without a stored token.
    ASSERT_FALSE(boot.failed());
    auto saved = tokens_->saveToken(boot.get().body["token"], payload.sessionBindingKey());
    waitFor(saved);
    // Nothing is read from the result; get() is called so that a failed save throws here instead
    // of surfacing later as a puzzling 401.
    saved.get();
  }

  // Without an argument a new client is built for the call. Failure is left for the caller to
  // check, since a failed future is ready too.
  async::Future<MeResponse> fetch(std::shared_ptr<HttpClient> http = {}) {
    auto f = fetchMe(http ? http : client());
    waitFor(f);
    EXPECT_TRUE(f.ready());
    return f;
  }

  size_t meRequests() const {
    size_t n = 0;
    // The comparison yields true or false, which adds 1 or 0 to the count.
    for (const auto& r : server_.ReceivedRequests()) n += r["path"] == "/api/me";
    return n;
  }

  // The runtime holds pointers to the runner and the clock, so both are declared before it and
  // destroyed after it.
  engine::QtTaskRunner runner_;
  async::QtClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  DevserverProcess server_;
  std::shared_ptr<TokenStorage> tokens_;
  static inline fs::path dir_;
  static inline int counter_ = 0;
};

TEST_F(MeRepositoryTest, ReadsTheProfileWithAndWithoutNotices) {
  signIn("dev-me-1");
  auto plain = fetch();
  ASSERT_FALSE(plain.failed());
  EXPECT_FALSE(plain.get().deviceId().empty());
  EXPECT_FALSE(plain.get().appUpdate());
  EXPECT_FALSE(plain.get().accessNotice());

  server_.SetNotices(
      {{"access_notice",
        {{"title", "Доступ ограничен"}, {"message", "Привяжите бота"}, {"button_label", "OK"}}},
       {"app_update",
        {{"required", false},
         {"recommended", true},
         {"update_url", "https://example.invalid/update"},
         {"message", "Есть новая версия"},
         {"latest_version", "1.8.0"},
         {"min_supported_build", 60},
         {"recommended_build", 70.5}}}});
  auto noticed = fetch();
  ASSERT_FALSE(noticed.failed());
  const MeResponse& me = noticed.get();
  EXPECT_EQ(me.deviceId(), plain.get().deviceId());
  ASSERT_TRUE(me.accessNotice());
  EXPECT_EQ(me.accessNotice()->signature(), "Доступ ограничен|Привяжите бота|OK");
  ASSERT_TRUE(me.appUpdate());
  EXPECT_EQ(me.appUpdate()->updateUrl(), "https://example.invalid/update");
  // The order is required, recommended, latest version, minimum build, recommended build, message.
  // The recommended build was sent as 70.5 and appears as 70, because the fraction is dropped.
  EXPECT_EQ(me.appUpdate()->signature(), "false|true|1.8.0|60|70|Есть новая версия");
  // Two fetches, two requests: neither was retried or answered from a cache.
  EXPECT_EQ(meRequests(), 2u);
}

struct FaultCase {
  const char* name;
  // A function rather than a JSON value, because rows differ in kind: some queue a fault, some set
  // notices and some leave the server alone.
  std::function<void(DevserverProcess&)> arrange;
  bool signedIn;
  std::string expected;  // uiErrorMessageFromError with the profile fallback
  bool refused = false;
  bool stalled = false;
};

TEST_F(MeRepositoryTest, EveryFaultEndsInItsCodedText) {
  auto fault = [](Json f) {
    f["path"] = "/api/me";
    // The fault is captured by value, since the returned function runs later, in the loop, when
    // the parameter is gone.
    return [f](DevserverProcess& s) { s.QueueFault(f); };
  };
  auto nothing = [](DevserverProcess&) {};
  const std::string profileFallback(kProfileFallback);
  const FaultCase cases[] = {
      {"no TLS handshake within the connect timeout",
       [](DevserverProcess& s) {
         // No path is given: the stall comes during the handshake, before any HTTP request has
         // named one.
         s.QueueFault({{"kind", "tls_stall"}});
       },
       true, kNoConnection, false, true},
      {"connection refused", nothing, true, kNoConnection, true},
      {"no session: the backend's code", nothing, false, "Нужно снова войти в приложение. (#1003)"},
      {"401 without a body", fault({{"kind", "status"}, {"status", 401}}), true,
       "Нужно снова войти в приложение. (#1003)"},
      {"500 without a body", fault({{"kind", "status"}, {"status", 500}}), true,
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"500 with an English message",
       fault({{"kind", "status"}, {"status", 500}, {"body", {{"message", "database is down"}}}}),
       true, profileFallback},
      {"500 with a backend code", fault({{"kind", "error"}, {"code", "INTERNAL_ERROR"}}), true,
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      // Closed after the request went out: not a failure to connect.
      {"connection closed without an answer", fault({{"kind", "close"}}), true, profileFallback},
      {"malformed JSON", fault({{"kind", "malformed_json"}}), true, profileFallback},
      {"truncated JSON", fault({{"kind", "truncated_json"}}), true, profileFallback},
      {"the answer labelled as HTML", fault({{"kind", "wrong_content_type"}}), true,
       profileFallback},
      {"no body", fault({{"kind", "empty_body"}}), true, std::string(kEmptyAnswerMessage)},
      {"a JSON array", fault({{"kind", "status"}, {"status", 200}, {"body", Json::array({1})}}),
       true, profileFallback},
      {"device_id not a text",
       fault({{"kind", "status"}, {"status", 200}, {"body", {{"device_id", 42}}}}), true,
       profileFallback},
      {"device_id empty",
       fault({{"kind", "status"}, {"status", 200}, {"body", {{"device_id", ""}}}}), true,
       std::string(kMissingDeviceIdMessage)},
      {"access notice title of the wrong type",
       [](DevserverProcess& s) {
         // The message is not empty, so the title is read as well, and its number fails the whole
         // profile although device_id is fine.
         s.SetNotices({{"access_notice", {{"message", "m"}, {"title", 5}}}});
       },
       true, profileFallback},
      {"update flag of the wrong type",
       [](DevserverProcess& s) {
         s.SetNotices(
             {{"app_update", {{"required", "yes"}, {"update_url", "u"}, {"message", "m"}}}});
       },
       true, profileFallback},
  };
  signIn("dev-me-faults");
  // Kept so that rows after the signed-out one can have their session back without another
  // bootstrap.
  std::optional<std::string> token = [&] {
    auto t = tokens_->getToken();
    waitFor(t);
    return t.get();
  }();
  // One client, as in the app; the two rows that need other settings get their own.
  auto shared = client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearFaults();
    server_.SetNotices({{"access_notice", nullptr}, {"app_update", nullptr}});
    // Set on every row, because the signed-out row empties the storage that the shared client
    // uses.
    auto cleared = c.signedIn ? tokens_->saveToken(*token, "binding") : tokens_->clearToken();
    waitFor(cleared);
    // Has to follow the resets above, which would otherwise wipe out what the row arranges.
    c.arrange(server_);

    std::shared_ptr<HttpClient> http =
        c.refused   ? client("https://localhost:" + std::to_string(closedLoopbackPort()))
        : c.stalled ? client({}, async::Duration(300))
                    : shared;
    auto f = fetch(http);
    // A fatal check inside the loop: if one row unexpectedly succeeds, the rows after it do not
    // run.
    ASSERT_TRUE(f.failed());
    EXPECT_EQ(uiErrorMessageFromError(f.error(), kProfileFallback), c.expected);
  }
}

}  // namespace
}  // namespace corvanta
