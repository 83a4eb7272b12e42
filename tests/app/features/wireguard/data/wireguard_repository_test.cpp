/*
 * Runs fetchWireguardConfig through the real HTTP client against a local DevserverProcess, and
 * follows failures up to the text a user would see. signIn stores a device token, the tests then
 * set access values or queue faults on the server, and fetch makes the request and waits for it to
 * settle. loadMessage turns the resulting error into its coded message. The client, the token
 * store and the server share the runtime that the fixture installs, so it has to be in place
 * before they are used.
 */
#include "app/features/wireguard/data/wireguard_repository.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/core/ui/error_messages.h"
#include "app/features/wireguard/data/vpn_errors.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "qt_event_wait.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using devserver::DevserverProcess;
using Json = nlohmann::ordered_json;

using testing::spinFor;
using testing::waitFor;

// What the configuration load shows for a failure: the client's errors by
// their own rules, anything else with the load's fallback.
std::string loadMessage(std::exception_ptr error) {
  // An exception_ptr can only be examined by rethrowing it. The HttpError handler comes before the
  // catch-all, so client errors keep their own codes and the rest get the fallback.
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& e) {
    return uiErrorMessageFromHttpError(e);
  } catch (...) {
    return uiErrorMessageFromError(error, vpn_messages::kConfigLoadFailed);
  }
}

// Server, token store and runtime are created anew for each test. Only the log folder and the file
// counter are shared by the suite.
class WireguardRepositoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureCoreApplication("wireguard_repository_test");
    // The process id keeps test runs going on at the same time out of each other's folder.
    logDir_ = fs::temp_directory_path() / ("corvanta-wg-" + std::to_string(::getpid()));
    AppLogger::Testing::reset();
    // The logger sees APPDATA as the temporary folder and every other variable as unset, so the
    // real environment has no influence.
    AppLogger::Testing::setEnvironment([](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return logDir_.string();
      return std::nullopt;
    });
    (void)AppLogger::initialize();
  }
  static void TearDownTestSuite() {
    // The logger is reset before its folder is deleted, so it is not left working on files that
    // are gone.
    AppLogger::Testing::reset();
    fs::remove_all(logDir_);
  }

  void SetUp() override {
    // The counter gives prefs-0.json, prefs-1.json and so on, so a token saved by one test is not
    // found by the next.
    auto prefs =
        PreferencesStore::load(logDir_ / ("prefs-" + std::to_string(counter_++) + ".json"));
    // The load has to finish first, because prefs.get() below needs its result.
    waitFor(prefs);
    tokens_ = std::make_shared<TokenStorage>(prefs.get());
  }

  // An empty address means the fixture's server, whose CA file is added so that its certificate is
  // accepted. Each call makes a new client, but all of them use the same tokens_.
  std::shared_ptr<HttpClient> client(std::string baseUrl = {}) {
    HttpClientOptions options;
    options.baseUrl = baseUrl.empty() ? server_.base_url() : baseUrl;
    options.extraCaFiles.push_back(server_.ca_path());
    return createHttpClient(tokens_, options);
  }

  // A device session with the stand-in, its token stored.
  void signIn(const std::string& deviceId) {
    auto boot = client()->post("/api/device/bootstrap",
                               nlohmann::ordered_json{{"device_fingerprint", "fp-" + deviceId},
                                                      {"stable_device_id", deviceId},
                                                      {"stable_id_source", "native"},
                                                      {"device_integrity_status", "ok"},
                                                      {"platform", "linux"},
                                                      {"os_version", "test"},
                                                      {"locale", "en-US"}});
    waitFor(boot);
    // An ASSERT in a helper leaves only the helper. The calling test runs on, without a token.
    ASSERT_FALSE(boot.failed());
    // Kept in the fixture so that the failure table can store it again after a row that ran
    // without a session.
    token_ = boot.get().body["token"].get<std::string>();
    auto saved = tokens_->saveToken(token_, "binding");
    waitFor(saved);
    // Drops the bootstrap request from the record, so that a test counting requests sees only its
    // own.
    server_.ClearRequests();
  }

  // Returns a settled future, whether it succeeded or failed. Look at failed() before using the
  // value, because get() rethrows a stored error.
  async::Future<WireguardConfigResponse> fetch(std::string baseUrl = {}) {
    auto f = fetchWireguardConfig(client(std::move(baseUrl)));
    waitFor(f);
    EXPECT_TRUE(f.ready());
    return f;
  }

  // The order of these members matters: runtime_ points to runner_ and clock_, so they must be
  // built before it and destroyed after it.
  engine::QtTaskRunner runner_;
  async::QtClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  DevserverProcess server_;
  std::string token_;
  std::shared_ptr<TokenStorage> tokens_;
  static inline fs::path logDir_;
  static inline int counter_ = 0;
};

TEST_F(WireguardRepositoryTest, FetchReadsTheDevicesConfigurationWithOneGet) {
  signIn("dev-wg");
  server_.SetAccess(
      {{"access_mode", "limited_telegram"}, {"access_expires_at", "2099-01-01T03:00:00+03:00"}});
  auto f = fetch();
  ASSERT_FALSE(f.failed()) << errorText(f.error());
  const auto& r = f.get();
  ASSERT_EQ(r.configs.size(), 1u);
  EXPECT_EQ(r.configs[0].id, "lab");
  EXPECT_EQ(r.configs[0].endpoint, "127.0.0.1:51820");
  // The single entry and the top-level config carry the same text, which is why the legacy entry
  // below has the same endpoint.
  EXPECT_EQ(r.configs[0].config, r.config);
  // Loopback only outside the lab: the probe would go to 127.0.0.1.
  EXPECT_EQ(r.configs[0].dnsServer(), "127.0.0.1");
  EXPECT_EQ(r.serverAddress(), "127.0.0.1:51820");
  ASSERT_TRUE(r.legacyConfig());
  EXPECT_EQ(r.legacyConfig()->endpoint, "127.0.0.1:51820");
  EXPECT_EQ(r.accessMode, "limited_telegram");
  // 03:00 at +03:00 is midnight UTC, so the offset must have been applied.
  auto expected = QDateTime::fromString("2099-01-01T00:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
  EXPECT_EQ(r.accessExpiresAt,
            std::chrono::system_clock::time_point(std::chrono::milliseconds(expected)));

  auto requests = server_.ReceivedRequests();
  // Exactly one request: a retry or a second call would show up here.
  ASSERT_EQ(requests.size(), 1u) << requests.dump();
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/api/wireguard/config");
  EXPECT_TRUE(requests[0]["query"].empty()) << requests[0];
  // The record may hold a missing body as null or as an empty string, and both are accepted.
  EXPECT_TRUE(requests[0]["body"].is_null() || requests[0]["body"] == "") << requests[0];
  EXPECT_EQ(requests[0]["status"], 200);

  // An expiry the app cannot read is no expiry, not a failure.
  server_.SetAccess({{"access_mode", nullptr}, {"access_expires_at", "soon"}});
  auto lenient = fetch();
  ASSERT_FALSE(lenient.failed()) << errorText(lenient.error());
  EXPECT_EQ(lenient.get().accessMode, "full");
  EXPECT_FALSE(lenient.get().accessExpiresAt);
}

// Each row causes one failure and checks both the type of error and the code shown. An unparsable
// body is an HttpError that still has its 200 response, while a missing body, or valid JSON of the
// wrong shape, is a plain runtime_error (status -1). The plain errors about shape get the load's
// fallback code 1201; the empty answer keeps its own, 1007.
TEST_F(WireguardRepositoryTest, FailuresEndInTheErrorsTheLoadMaps) {
  const std::string path = "/api/wireguard/config";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool signedIn;
    int status;         // of the HttpError's response; 0: no response; -1: not an HttpError
    const char* what;   // part of what() for the other errors
    const char* shown;  // the code the user sees
  };
  const Case cases[] = {
      {"no session: 401", [] {}, false, 401, "", "(#1003)"},
      {"500 with a body",
       [&] {
         server_.QueueFault({{"path", path},
                             {"kind", "status"},
                             {"status", 500},
                             {"body", {{"error", "INTERNAL_ERROR"}, {"message", "boom"}}}});
       },
       true, 500, "", "(#1002)"},
      {"500 without a body",
       [&] {
         server_.QueueFault({{"path", path}, {"kind", "empty_body"}, {"status", 500}});
       },
       true, 500, "", "(#1002)"},
      {"expired limited access",
       [&] {
         server_.SetAccess(
             {{"access_mode", "limited_telegram"}, {"access_expires_at", "2000-01-01T00:00:00Z"}});
       },
       true, 403, "", "(#1112)"},
      {"connection closed without an answer",
       [&] {
         server_.QueueFault({{"path", path}, {"kind", "close"}});
       },
       true, 0, "", "(#1000)"},
      {"malformed JSON",
       [&] {
         server_.QueueFault({{"path", path}, {"kind", "malformed_json"}, {"status", 200}});
       },
       true, 200, "", "(#1000)"},
      {"200 without a body",
       [&] {
         server_.QueueFault({{"path", path}, {"kind", "empty_body"}, {"status", 200}});
       },
       true, -1, "Сервер вернул пустой ответ. Попробуйте еще раз чуть позже. (#1007)", "(#1007)"},
      {"an HTML answer",
       [&] {
         server_.QueueFault({{"path", path}, {"kind", "wrong_content_type"}});
       },
       true, -1, "not a JSON object", "(#1201)"},
      {"a JSON array",
       [&] {
         server_.QueueFault(
             {{"path", path}, {"kind", "status"}, {"status", 200}, {"body", Json::array({1, 2})}});
       },
       true, -1, "not a JSON object", "(#1201)"},
      {"access_mode of the wrong type",
       [&] {
         server_.SetAccess({{"access_mode", 5}});
       },
       true, -1, "\"access_mode\"", "(#1201)"},
      {"access_expires_at of the wrong type",
       [&] {
         server_.SetAccess({{"access_expires_at", 1893456000}});
       },
       true, -1, "\"access_expires_at\"", "(#1201)"},
  };
  signIn("dev-faults");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a fault that the previous row queued but did not use up, which would otherwise hit
    // this row.
    server_.ClearFaults();
    // Access values stay set until they are replaced. Without the nulls, the 5 set as access_mode
    // would make the next row fail for the wrong reason.
    server_.SetAccess({{"access_mode", nullptr}, {"access_expires_at", nullptr}});
    // An empty token is how a row runs without a session, and the server then answers 401.
    auto saved = tokens_->saveToken(c.signedIn ? token_ : "", "binding");
    waitFor(saved);
    c.arrange();
    auto f = fetch();
    ASSERT_TRUE(f.failed());
    try {
      f.get();
    } catch (const HttpError& e) {
      EXPECT_NE(c.status, -1) << e.what();
      // An error without a response counts as 0, which is what the row with the closed connection
      // expects.
      EXPECT_EQ(e.response() ? e.response()->statusCode : 0, c.status) << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(c.status, -1) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
    std::string shown = loadMessage(f.error());
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
  }
}

// Binds to port 0 so that the system picks a free port, reads the number and closes the socket.
// Connecting to that port is then refused. No sign-in is needed, as no request gets as far as an
// answer.
TEST_F(WireguardRepositoryTest, NoServerOnThePortIsAConnectionError) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // getsockname reads this as the size of the buffer and writes back the size used, so it must be
  // set beforehand.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  auto f = fetch("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  ASSERT_TRUE(f.failed());
  try {
    f.get();
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  }
  EXPECT_NE(loadMessage(f.error()).find("(#1001)"), std::string::npos);
}

TEST_F(WireguardRepositoryTest, AStalledConnectionTimesOut) {
  async::FakeClock fake;
  // Puts a fake clock in charge for this test, so the time-out is reached without really waiting
  // for it.
  async::ScopedRuntime runtime(&runner_, &fake);
  // Signs in before the fault is queued. The fault names no path, so it would otherwise stall the
  // bootstrap request.
  signIn("dev-stall");
  server_.QueueFault({{"kind", "tls_stall"}});
  // Calls the function directly, because fetch() would wait for the end before the clock could be
  // moved.
  auto f = fetchWireguardConfig(client());
  // Gives the real event loop time to open the connection and start the time-out. A timer started
  // after the jump would count from the later time and not fire.
  spinFor(300);
  fake.Advance(std::chrono::seconds(10));
  waitFor(f);
  ASSERT_TRUE(f.failed());
  try {
    f.get();
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::connectionTimeout);
  }
  EXPECT_NE(loadMessage(f.error()).find("(#1001)"), std::string::npos);
}

}  // namespace
}  // namespace corvanta
