// Fault injection and request read-back through the control interface.
#include <gtest/gtest.h>

#include "api_client.h"
#include "crypto.h"

namespace corvanta::devserver {
namespace {

using Clock = std::chrono::steady_clock;

// Queues faults on the server and watches what a client gets. SetUp opens a session before a fault
// is queued, so the bootstrap cannot use one up, and AnswersNormally then shows that a fault is
// spent.
class DevserverFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { token_ = api_.Bootstrap("dev-1"); }

  bool AnswersNormally() const {
    const Reply reply = api_.Get("/api/me", token_);
    return reply.status == 200 && reply.json().contains("device_id");
  }

  DevserverProcess server_;
  // Built from server_, so it has to come after it in the class.
  ApiClient api_{server_};
  std::string token_;
};

TEST_F(DevserverFaultsTest, QueuedFaultHitsExactlyTheNextNMatchingRequests) {
  // The two faults for the same path are served in order: 503 twice for the count of 2, then 502
  // once, as the second gives no count. Its lower-case "get" must still match a GET request.
  server_.QueueFault({{"path", "/api/me"},
                      {"method", "GET"},
                      {"kind", "status"},
                      {"status", 503},
                      {"body", {{"error", "INTERNAL_ERROR"}}},
                      {"count", 2}});
  server_.QueueFault({{"path", "/api/me"}, {"method", "get"}, {"kind", "status"}, {"status", 502}});

  // Other paths and methods are not touched.
  EXPECT_EQ(api_.Get("/api/wireguard/config", token_).status, 200);
  // 405 is the server's own answer to DELETE on this path; had the fault matched, it would be 503.
  EXPECT_EQ(api_.Delete("/api/me", token_).status, 405);

  EXPECT_EQ(api_.Get("/api/me", token_).status, 503);
  EXPECT_EQ(api_.Get("/api/me", token_).status, 503);
  EXPECT_EQ(api_.Get("/api/me", token_).status, 502);  // the next fault in line
  EXPECT_TRUE(AnswersNormally());
  // Spent faults leave the queue, so nothing is left for a later request.
  EXPECT_TRUE(server_.Control("GET", "/control/faults").empty());
}

TEST_F(DevserverFaultsTest, EachKindReachesTheClientAsDescribed) {
  struct Case {
    const char* what;
    Json fault;
    std::function<void(const Reply&)> check;
  };
  // The first two kinds break the connection and show up in error. The others arrive as complete
  // HTTP answers, so their checks look at status, body and content type.
  const Case cases[] = {
      {"close",
       {{"kind", "close"}},
       [](const Reply& r) { EXPECT_NE(r.error, httplib::Error::Success); }},
      {"cut body",
       {{"kind", "cut_body"}},
       [](const Reply& r) { EXPECT_NE(r.error, httplib::Error::Success); }},
      {"truncated json",
       {{"kind", "truncated_json"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.empty());
         // json() parses without throwing and marks bad text as discarded, so a damaged body can
         // be tested as a value.
         EXPECT_TRUE(r.json().is_discarded()) << r.body;
         EXPECT_EQ(r.content_type, "application/json");
       }},
      {"malformed json",
       {{"kind", "malformed_json"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(r.json().is_discarded()) << r.body;
       }},
      {"wrong content type",
       {{"kind", "wrong_content_type"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.content_type, "text/html");
         // The body is still the normal profile; the header alone is wrong.
         EXPECT_TRUE(r.json().contains("device_id"));
       }},
      {"empty body",
       {{"kind", "empty_body"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.body, "");
       }},
      {"status with text",
       {{"kind", "status"},
        {"status", 502},
        {"body", "<h1>Bad gateway</h1>"},
        {"content_type", "text/html"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 502);
         EXPECT_EQ(r.body, "<h1>Bad gateway</h1>");
         EXPECT_EQ(r.content_type, "text/html");
       }},
      {"error code",
       {{"kind", "error"}, {"code", "SESSION_NOT_FOUND"}},
       [](const Reply& r) {
         EXPECT_EQ(r.status, 404);
         EXPECT_EQ(r.json()["error"], "SESSION_NOT_FOUND");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because the cases are const and the path has to be added.
    Json fault = c.fault;
    fault["path"] = "/api/me";
    server_.QueueFault(fault);
    c.check(api_.Get("/api/me", token_));
    // The next request is answered normally, so each fault was used up by one request and left no
    // damage behind.
    EXPECT_TRUE(AnswersNormally());
  }
}

TEST_F(DevserverFaultsTest, DelayHoldsTheNormalAnswer) {
  // 700 ms is well below the client's read timeout of 5000 ms, so the answer comes late but is not
  // lost.
  server_.QueueFault({{"path", "/api/me"}, {"kind", "delay"}, {"delay_ms", 700}});
  // Taken from the steady clock, so a change of the system time cannot distort the measured wait.
  const auto start = Clock::now();
  const Reply late = api_.Get("/api/me", token_);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(late.status, 200);
  EXPECT_TRUE(late.json().contains("device_id"));
}

TEST_F(DevserverFaultsTest, EveryBackendErrorCodeCanBeProduced) {
  const Json codes = server_.Control("GET", "/control/errors");
  ASSERT_EQ(codes.size(), 12u);
  // The server's own list supplies both the code to queue and the status to expect, so the test
  // holds no second table of them.
  for (const auto& entry : codes) {
    server_.QueueFault(
        {{"path", "/api/support/requests"}, {"kind", "error"}, {"code", entry["code"]}});
    const Reply reply = api_.Post("/api/support/requests", Json::object(), token_);
    EXPECT_EQ(reply.status, entry["status"]) << entry["code"];
    EXPECT_EQ(reply.json()["error"], entry["code"]);
    EXPECT_TRUE(reply.json()["message"].is_string());
  }
  // An unknown code is refused when the fault is queued, not when a request meets it.
  EXPECT_THROW(server_.QueueFault({{"path", "/api/me"}, {"kind", "error"}, {"code", "NOPE"}}),
               std::runtime_error);
}

TEST_F(DevserverFaultsTest, StalledHandshakeHoldsOneConnectionUntilTheClientGivesUp) {
  // No path is given, since the stall comes in the TLS handshake, before a request could be read.
  server_.QueueFault({{"kind", "tls_stall"}});
  httplib::SSLClient client("localhost", server_.https_port());
  client.set_ca_cert_path(server_.ca_path().c_str());
  client.enable_server_certificate_verification(true);
  // ApiClient fixes this timeout at five seconds, so the test uses its own client with one second.
  // The lower bound of 900 ms below leaves 100 ms for timer inaccuracy and still proves that the
  // client waited.
  client.set_connection_timeout(std::chrono::seconds(1));
  const auto start = Clock::now();
  const auto result = client.Get("/api/me");
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error(), httplib::Error::SSLConnection);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
  // A new connection gets through, so the stall held just the one.
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(DevserverFaultsTest, RequestsAreReadBackWhileTheLogShowsNoSecrets) {
  // Drops the bootstrap made in SetUp from the journal, so the three requests below sit at indexes
  // 0 to 2.
  server_.ClearRequests();
  const Json payload = DevicePayload("dev-2");
  const std::string token = api_.Post("/api/device/bootstrap", payload).json()["token"];
  const std::string config = api_.Get("/api/wireguard/config", token).json()["config"];
  const std::string link =
      api_.Post("/api/device/generate-link-token", nullptr, token).json()["token"];

  const Json sent = server_.ReceivedRequests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["path"], "/api/device/bootstrap");
  // Compared as parsed values, so the spacing of the text does not matter.
  EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), payload);
  EXPECT_EQ(sent[0]["headers"]["content-type"], "application/json");
  EXPECT_FALSE(sent[0]["headers"].contains("authorization"));
  // The journal shows which token came, by its hash, and never the token.
  EXPECT_EQ(sent[1]["headers"]["authorization"], "Bearer sha256:" + Sha256Hex(token));
  // Ties the helper to the format spelled out above, so tests that use it look for what the
  // journal really holds.
  EXPECT_EQ(sent[1]["headers"]["authorization"],
            DevserverProcess::JournaledAuthorization("Bearer " + token));
  EXPECT_EQ(sent.dump().find(token), std::string::npos);
  EXPECT_EQ(sent[1]["status"], 200);

  const std::string log = server_.LogText();
  // These lines must be found first: in an empty log the search for secrets below would prove
  // nothing.
  EXPECT_NE(log.find("POST /api/device/bootstrap 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/wireguard/config 200"), std::string::npos) << log;
  // "PrivateKey = " is 13 characters long, and a 32-byte key takes 44 in base64.
  const std::string private_key = config.substr(config.find("PrivateKey = ") + 13, 44);
  // Bodies stay in the journal: the description's members never reach stderr.
  const std::string body_marker = payload["device_fingerprint"];
  for (const std::string& secret : {token, token_, link, private_key, body_marker}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "secret in the log: " << secret;
  }
}

}  // namespace
}  // namespace corvanta::devserver
