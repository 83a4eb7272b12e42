#include "app/core/api/api_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/storage/token_storage.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "qt_event_wait.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using devserver::DevserverProcess;

using testing::spinFor;
using testing::waitFor;

// Returns the HttpError a future failed with. A future that succeeded, or failed with something
// else, fails the test. The value at the end exists because a function with a result cannot use
// the fatal ASSERT macros.
template <typename T>
HttpError errorOf(const async::Future<T>& f) {
  EXPECT_TRUE(f.failed());
  try {
    f.get();
  } catch (const HttpError& e) {
    return e;
  }
  ADD_FAILURE() << "not an HttpError";
  return HttpError(HttpErrorKind::unknown, {}, std::nullopt, "");
}

Json devicePayload(const std::string& id) {
  return {{"device_fingerprint", "fp-" + id},
          {"stable_device_id", id},
          {"stable_id_source", "native"},
          {"device_integrity_status", "ok"},
          {"platform", "linux"},
          {"os_version", "test"},
          {"locale", "en-US"}};
}

class ApiClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureCoreApplication("api_client_test");
    // The process id keeps test runs that go on at the same time out of each other's folder.
    logDir_ = fs::temp_directory_path() / ("corvanta-api-" + std::to_string(::getpid()));
    AppLogger::Testing::reset();
    // Sends the log into the temporary folder through APPDATA; every other variable the logger
    // asks for looks unset.
    AppLogger::Testing::setEnvironment([](const char* n) -> std::optional<std::string> {
      if (std::string(n) == "APPDATA") return logDir_.string();
      return std::nullopt;
    });
    (void)AppLogger::initialize();
  }
  static void TearDownTestSuite() {
    AppLogger::Testing::reset();
    fs::remove_all(logDir_);
  }

  void SetUp() override {
    // Remembers how many lines earlier tests left, which is where logged() starts reading.
    logStart_ = readLog().size();
    auto prefs =
        PreferencesStore::load(logDir_ / ("prefs-" + std::to_string(counter_++) + ".json"));
    tokens_ = std::make_shared<TokenStorage>(prefs.get());
  }

  // Builds a client for this test's server. Without trustStandIn the server's CA is not added, so
  // its certificate is unknown to the client. The default connect limit is 10000 ms, which the
  // timeout test relies on.
  std::shared_ptr<HttpClient> client(bool trustStandIn = true,
                                     async::Duration connect = async::Duration(10000)) {
    HttpClientOptions options;
    options.baseUrl = server_.base_url();
    if (trustStandIn) options.extraCaFiles.push_back(server_.ca_path());
    options.connectTimeout = connect;
    return createHttpClient(tokens_, options);
  }

  // The final get() rethrows a storage failure, so a test does not go on with a token that was not
  // saved.
  void saveToken(const std::string& token) {
    auto f = tokens_->saveToken(token, "binding");
    waitFor(f);
    f.get();
  }

  // Reads the whole log again at each call, one JSON object per line. A line that is not JSON
  // throws and fails the test.
  static std::vector<Json> readLog() {
    std::ifstream in(logDir_ / "Corvanta" / "logs" / "corvanta.log");
    std::vector<Json> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(Json::parse(line));
    return lines;
  }
  // This test's lines with the tag.
  std::vector<Json> logged(const std::string& tag) const {
    auto all = readLog();
    std::vector<Json> out;
    for (size_t i = logStart_; i < all.size(); ++i) {
      if (all[i]["tag"] == tag) out.push_back(all[i]);
    }
    return out;
  }
  // Needs at least one received request, as back() on an empty array is undefined.
  Json lastRequestHeaders() const {
    auto requests = server_.ReceivedRequests();
    return requests.back()["headers"];
  }

  engine::QtTaskRunner runner_;
  async::QtClock clock_;
  // Holds pointers to the runner and the clock, so it is declared after them and destroyed before
  // them.
  async::ScopedRuntime runtime_{&runner_, &clock_};
  DevserverProcess server_;
  std::shared_ptr<TokenStorage> tokens_;
  size_t logStart_ = 0;
  // Static because the suite's setup, its teardown and the environment callback use it without a
  // fixture object.
  static inline fs::path logDir_;
  static inline int counter_ = 0;
};

TEST_F(ApiClientTest, SuccessfulCallsSendTheHeadersAndLogRequestAndResponse) {
  auto http = client();
  auto boot = http->post("/api/device/bootstrap", devicePayload("dev-a"));
  waitFor(boot);
  ASSERT_TRUE(boot.ready() && !boot.failed());
  const HttpResponse& r = boot.get();
  EXPECT_EQ(r.statusCode, 200);
  ASSERT_TRUE(r.body.is_object());
  std::string token = r.body["token"];

  Json headers = lastRequestHeaders();
  EXPECT_EQ(headers["accept"], "application/json");
  EXPECT_EQ(headers["content-type"], "application/json");
  EXPECT_FALSE(headers.contains("authorization"));
  auto sent = server_.ReceivedRequests().back();
  // The journal keeps the body as a string; parsing it makes the comparison independent of key
  // order and spacing.
  EXPECT_EQ(Json::parse(sent["body"].get<std::string>()), devicePayload("dev-a"));

  saveToken(token);
  auto me = http->get("/api/me");
  waitFor(me);
  ASSERT_FALSE(me.failed());
  EXPECT_EQ(me.get().statusCode, 200);
  // The expected value goes through the same helper that gives the journal's form of the header,
  // since the two are compared as text.
  EXPECT_EQ(lastRequestHeaders()["authorization"],
            DevserverProcess::JournaledAuthorization("Bearer " + token));

  auto requests = logged("api_request");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["message"], "POST " + server_.base_url() + "/api/device/bootstrap");
  EXPECT_EQ(requests[0]["extra"], Json({{"path", "/api/device/bootstrap"}, {"hasAuth", false}}));
  EXPECT_EQ(requests[1]["message"], "GET " + server_.base_url() + "/api/me");
  EXPECT_EQ(requests[1]["extra"]["hasAuth"], true);
  auto responses = logged("api_response");
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[1]["message"], "200 " + server_.base_url() + "/api/me");
  // Compares the whole object, so any further field in the response entry would fail here.
  EXPECT_EQ(responses[1]["extra"].dump(), R"({"path":"/api/me"})");
  EXPECT_TRUE(logged("api_error").empty());
  // The token never reaches the log.
  for (auto& line : readLog()) EXPECT_EQ(line.dump().find(token), std::string::npos);
}

TEST_F(ApiClientTest, AnEmptyOrMissingTokenSendsNoAuthorization) {
  auto http = client();
  // The missing token has to come first: once the empty one is saved, storage is no longer
  // untouched.
  for (std::optional<std::string> token :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    if (token) saveToken(*token);
    auto f = http->get("/api/me");
    waitFor(f);
    EXPECT_EQ(errorOf(f).response()->statusCode, 401);
    EXPECT_FALSE(lastRequestHeaders().contains("authorization"));
  }
  auto requests = logged("api_request");
  // Both requests were sent and logged, each marked as having no authorization.
  ASSERT_EQ(requests.size(), 2u);
  for (auto& r : requests) EXPECT_EQ(r["extra"]["hasAuth"], false);
}

TEST_F(ApiClientTest, A500IsOneApiErrorAndNoApiResponse) {
  // The body carries a recognisable text, so the checks below can tell whether it leaks into the
  // error's text form.
  server_.QueueFault({{"path", "/api/me"},
                      {"kind", "status"},
                      {"status", 500},
                      {"body", R"({"message":"secret-detail"})"},
                      {"content_type", "application/json"}});
  saveToken("tok-500");
  auto f = client()->get("/api/me");
  waitFor(f);
  HttpError e = errorOf(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
  ASSERT_TRUE(e.response());
  EXPECT_EQ(e.response()->statusCode, 500);
  EXPECT_EQ(e.response()->body, Json({{"message", "secret-detail"}}));
  EXPECT_EQ(e.request().path, "/api/me");
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(std::string(e.what()).rfind("HttpError [bad response]: ", 0), 0u);
  // The text form carries neither the body nor the token.
  EXPECT_EQ(std::string(e.what()).find("secret-detail"), std::string::npos);
  EXPECT_EQ(std::string(e.what()).find("tok-500"), std::string::npos);

  auto errors = logged("api_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["message"], "ERROR");
  std::vector<std::string> keys;
  for (auto& [k, v] : errors[0]["extra"].items()) keys.push_back(k);
  // nlohmann::json sorts keys on parse; order is checked on the raw line below.
  EXPECT_EQ(errors[0]["extra"]["type"], "badResponse");
  EXPECT_EQ(errors[0]["extra"]["statusCode"], 500);
  EXPECT_EQ(errors[0]["extra"]["uri"], server_.base_url() + "/api/me");
  EXPECT_TRUE(logged("api_response").empty());

  // Reads the raw lines again, because parsing has already lost the order in which the keys were
  // written.
  std::ifstream in(logDir_ / "Corvanta" / "logs" / "corvanta.log");
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("\"tag\":\"api_error\"") != std::string::npos) last = line;
  }
  auto extraAt = last.find("\"extra\":{");
  ASSERT_NE(extraAt, std::string::npos);
  // Cuts off everything before "extra", so keys of the same name earlier in the line cannot match.
  std::string order = last.substr(extraAt);
  // Searching for the name with its quotes and colon finds the key and not the same word inside a
  // value.
  auto pos = [&](const char* k) { return order.find(std::string("\"") + k + "\":"); };
  EXPECT_LT(pos("path"), pos("uri"));
  EXPECT_LT(pos("uri"), pos("type"));
  EXPECT_LT(pos("type"), pos("statusCode"));
  EXPECT_LT(pos("statusCode"), pos("error"));
  EXPECT_LT(pos("error"), pos("stack"));
}

TEST_F(ApiClientTest, NoAnswerLogsANullStatusCode) {
  // Two hits queued: a resend would get the second; a client that makes one
  // attempt leaves it unused.
  server_.QueueFault({{"path", "/api/me"}, {"kind", "close"}, {"count", 2}});
  auto f = client()->get("/api/me");
  waitFor(f);
  HttpError e = errorOf(f);
  EXPECT_FALSE(e.response());
  EXPECT_EQ(server_.ReceivedRequests().size(), 1u) << "the request was sent again";
  auto errors = logged("api_error");
  ASSERT_EQ(errors.size(), 1u);
  // Presence is checked first because operator[] on a non-const object inserts null for a missing
  // key, and the null check alone would then pass.
  EXPECT_TRUE(errors[0]["extra"].contains("statusCode"));
  EXPECT_TRUE(errors[0]["extra"]["statusCode"].is_null());
}

TEST_F(ApiClientTest, APostIsNeverSentTwice) {
  // With two hits queued, a second attempt would meet a closed connection as well and raise the
  // request count to 2.
  server_.QueueFault({{"path", "/api/device/bootstrap"}, {"kind", "close"}, {"count", 2}});
  auto f = client()->post("/api/device/bootstrap", devicePayload("dev-once"));
  waitFor(f);
  EXPECT_TRUE(f.failed());
  EXPECT_EQ(server_.ReceivedRequests().size(), 1u);
}

TEST_F(ApiClientTest, ARefusedConnectionIsAConnectionError) {
  // A port that was just free: bound, then closed, so nothing listens.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port lets the system pick a free one, which getsockname then reads back for the
  // URL.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  HttpClientOptions options;
  options.baseUrl = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto f = createHttpClient(tokens_, options)->get("/api/me");
  waitFor(f);
  HttpError e = errorOf(f);
  // A refusal has its own kind, distinct from the timeout and the certificate errors in the other
  // tests.
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  auto errors = logged("api_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["extra"]["type"], "connectionError");
  EXPECT_TRUE(errors[0]["extra"]["statusCode"].is_null());
}

TEST_F(ApiClientTest, AnUntrustedCertificateIsRefused) {
  // Only the system store: the stand-in's own CA is not in it.
  auto f = client(/*trustStandIn=*/false)->get("/api/me");
  waitFor(f);
  HttpError e = errorOf(f);
  // The handshake fails before any HTTP is exchanged, which is why the error has a certificate
  // kind and no response.
  EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate);
  EXPECT_FALSE(e.response());
  auto errors = logged("api_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["extra"]["type"], "badCertificate");
  // Nothing reached the API.
  EXPECT_TRUE(server_.ReceivedRequests().empty());
}

TEST_F(ApiClientTest, ACertificateForAnotherNameIsRefused) {
  // The stand-in's certificate, from a CA the client trusts, names
  // localhost, 127.0.0.1 and ::1; this address reaches the same listener
  // under a name the certificate does not carry.
  HttpClientOptions options;
  // The port is the server's own, so the listener is reached and only the name in the URL differs.
  options.baseUrl = "https://[::ffff:127.0.0.1]:" + std::to_string(server_.https_port());
  options.extraCaFiles = {server_.ca_path()};
  auto f = createHttpClient(tokens_, options)->get("/api/me");
  waitFor(f);
  HttpError e = errorOf(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate) << e.what();
  // Refused for the name alone: the chain is one the client trusts.
  EXPECT_NE(e.message().find("host name did not match"), std::string::npos) << e.message();
  EXPECT_TRUE(server_.ReceivedRequests().empty());
}

TEST_F(ApiClientTest, RequestsNeverLeaveTheServicesOrigin) {
  // Another server on loopback, trusted like the first: it must get nothing.
  DevserverProcess other;
  HttpClientOptions options;
  options.baseUrl = server_.base_url();
  options.extraCaFiles = {server_.ca_path(), other.ca_path()};
  auto http = createHttpClient(tokens_, options);
  saveToken("tok-origin");
  const std::string elsewhere = "127.0.0.1:" + std::to_string(other.https_port());
  for (const std::string& path : {"@" + elsewhere + "/api/me", "//" + elsewhere + "/api/me",
                                  "https://" + elsewhere + "/api/me", std::string("api/me")}) {
    auto f = http->get(path);
    waitFor(f);
    HttpError e = errorOf(f);
    EXPECT_EQ(e.kind(), HttpErrorKind::unknown) << path;
    EXPECT_FALSE(e.response()) << path;
  }
  EXPECT_TRUE(other.ReceivedRequests().empty()) << other.ReceivedRequests().dump();
  EXPECT_TRUE(server_.ReceivedRequests().empty());
  // Four paths give four errors and no api_request line, so the refusal comes before a request is
  // logged as sent.
  EXPECT_EQ(logged("api_error").size(), 4u);
  EXPECT_TRUE(logged("api_request").empty());
}

TEST_F(ApiClientTest, ATokenThatCannotBeAHeaderIsNotSent) {
  auto http = client();
  // A CR LF inside the token would end the header line and begin a new one. The other values cover
  // a lone line feed and the control characters 0x01 and 0x7f.
  for (const std::string& token : {std::string("tok\r\nX-Injected: 1"), std::string("tok\n"),
                                   std::string("tok\x01"), std::string("tok\x7f")}) {
    saveToken(token);
    auto f = http->get("/api/me");
    waitFor(f);
    EXPECT_EQ(errorOf(f).kind(), HttpErrorKind::unknown);
  }
  EXPECT_TRUE(server_.ReceivedRequests().empty()) << server_.ReceivedRequests().dump();
  // One error for each of the four tokens; none is dropped silently.
  EXPECT_EQ(logged("api_error").size(), 4u);
  for (auto& line : readLog()) EXPECT_EQ(line.dump().find("X-Injected"), std::string::npos);
}

TEST_F(ApiClientTest, BodiesAreParsedByTheirLabel) {
  // The fault is bound to /api/me, so the bootstrap call that comes first does not use it up.
  server_.QueueFault({{"path", "/api/me"}, {"kind", "wrong_content_type"}});
  auto http = client();
  auto boot = http->post("/api/device/bootstrap", devicePayload("dev-b"));
  waitFor(boot);
  saveToken(boot.get().body["token"]);
  auto text = http->get("/api/me");
  waitFor(text);
  ASSERT_FALSE(text.failed());
  // A body not labelled as JSON is handed over as a plain string and the call succeeds.
  EXPECT_TRUE(text.get().body.is_string());

  server_.QueueFault({{"path", "/api/me"}, {"kind", "malformed_json"}});
  auto bad = http->get("/api/me");
  waitFor(bad);
  // Here the label says JSON but the text does not parse, which makes the call fail despite the
  // answer having arrived.
  EXPECT_EQ(errorOf(bad).kind(), HttpErrorKind::unknown);
}

TEST_F(ApiClientTest, BrokenAnswersAreErrorsWithOrWithoutAResponse) {
  saveToken("tok");
  // Separates answers that break off in transit, which leave no response, from answers that arrive
  // whole but do not parse, which keep theirs.
  struct Case {
    const char* kind;
    HttpErrorKind expected;
    bool hasResponse;
  } cases[] = {
      {"cut_body", HttpErrorKind::unknown, false},
      {"truncated_json", HttpErrorKind::unknown, true},
      {"malformed_json", HttpErrorKind::unknown, true},
  };
  auto http = client();
  for (const auto& c : cases) {
    server_.QueueFault({{"path", "/api/me"}, {"kind", c.kind}, {"status", 200}});
    auto f = http->get("/api/me");
    waitFor(f);
    HttpError e = errorOf(f);
    EXPECT_EQ(e.kind(), c.expected) << c.kind;
    EXPECT_EQ(e.response().has_value(), c.hasResponse) << c.kind;
  }
  // An empty body is not a parse error: the 503 decides the kind, and the body is null.
  server_.QueueFault({{"path", "/api/me"}, {"kind", "empty_body"}, {"status", 503}});
  auto empty = http->get("/api/me");
  waitFor(empty);
  HttpError e = errorOf(empty);
  EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
  ASSERT_TRUE(e.response());
  EXPECT_EQ(e.response()->statusCode, 503);
  EXPECT_TRUE(e.response()->body.is_null());
}

// The stand-in accepts the connection but never finishes the TLS handshake;
// the connect timeout runs on the fake clock.
class ApiClientTimeoutTest : public ApiClientTest {};

TEST_F(ApiClientTimeoutTest, AConnectThatNeverCompletesTimesOutAfterTenSeconds) {
  async::FakeClock fake;
  // Replaces the fixture's runtime for this test. It must be in place before client() is called,
  // so that the connect timeout is measured on the fake clock.
  async::ScopedRuntime runtime(&runner_, &fake);
  server_.QueueFault({{"kind", "tls_stall"}});
  auto f = client()->get("/api/me");
  spinFor(300);  // let the TCP connection come up and the handshake stall
  // Stops 1 ms short of the default limit of 10000 ms. The future must still be open here, and the
  // single millisecond below must end it.
  fake.Advance(std::chrono::milliseconds(9999));
  // Runs the event loop in real time, giving a timeout that fired too early the chance to show.
  spinFor(100);
  EXPECT_FALSE(f.ready());
  fake.Advance(std::chrono::milliseconds(1));
  waitFor(f);
  HttpError e = errorOf(f);
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionTimeout);
  auto errors = logged("api_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["extra"]["type"], "connectionTimeout");
  EXPECT_TRUE(errors[0]["extra"]["statusCode"].is_null());
}

TEST_F(ApiClientTimeoutTest, ASlowAnswerAfterTheHandshakeIsNotAConnectTimeout) {
  // Real time: the handshake on loopback takes well under the 2 s allowed
  // for connecting; the answer comes 2 s after that would have run out.
  server_.QueueFault({{"path", "/api/device/bootstrap"}, {"kind", "delay"}, {"delay_ms", 4000}});
  // The limit is 2000 ms and the answer takes 4000 ms, so a limit that went on counting after the
  // handshake would fail this call.
  auto f =
      client(true, async::Duration(2000))->post("/api/device/bootstrap", devicePayload("dev-slow"));
  waitFor(f);
  ASSERT_TRUE(f.ready());
  // The streamed part is evaluated only when the check fails, so errorOf is not called on a
  // successful future.
  ASSERT_FALSE(f.failed()) << errorOf(f).what();
  EXPECT_EQ(f.get().statusCode, 200);
  EXPECT_TRUE(logged("api_error").empty());
}

}  // namespace
}  // namespace corvanta
