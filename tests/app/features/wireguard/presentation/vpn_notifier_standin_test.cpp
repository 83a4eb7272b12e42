// The controller against the service stand-in over real TLS, with the
// scripted tunnel plug-in, the real host handlers and a DNS responder on
// loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include "app/core/api/api_client.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "app/features/wireguard/data/dns_probe.h"
#include "app/features/wireguard/data/vpn_errors.h"
#include "corvanta/engine/qt_task_runner.h"
#include "devserver_process.h"
#include "qt_event_wait.h"
#include "vpn_test_rig.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using devserver::DevserverProcess;
using testing::FakeHost;
using testing::FakeTunnel;
using testing::LogFolder;
using Json = nlohmann::ordered_json;

using testing::spinFor;
using testing::waitFor;

// Answers every DNS query it gets by echoing it back, on 127.0.0.1.
class LoopbackDnsResponder {
 public:
  // Port 0 lets the system choose, and port() tells the tests the result. An echo is enough as an
  // answer because it carries the query's own identifier; the first connect test shows that it
  // counts as reachable.
  LoopbackDnsResponder() {
    EXPECT_TRUE(socket_.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
      // Reads until nothing is left, since Qt does not signal readyRead again while earlier
      // datagrams wait unread.
      while (socket_.hasPendingDatagrams()) {
        // Sized for the waiting datagram, so the echo is not cut short.
        QByteArray data(static_cast<int>(socket_.pendingDatagramSize()), '\0');
        QHostAddress from;
        quint16 port = 0;
        socket_.readDatagram(data.data(), data.size(), &from, &port);
        ++queries;
        socket_.writeDatagram(data, from, port);
      }
    });
  }
  quint16 port() const { return socket_.localPort(); }
  int queries = 0;

 private:
  QUdpSocket socket_;
};

// A loopback port that nothing listens on (bound, read, closed).
int closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  // Read before close(), after which serverPort() returns 0.
  const int port = server.serverPort();
  server.close();
  return port;
}

bool isLoopbackV4(const std::string& address) {
  in_addr a{};
  return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The constructor leaves each test with a signed-in device and a controller ready to connect. Time
// is real here, so the tests wait with waitFor or spinFor instead of moving a clock.
class VpnNotifierStandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureCoreApplication("vpn_notifier_standin_test"); }

  VpnNotifierStandInTest() {
    // A folder of its own: the store makes its folder private.
    prefs_dir_ = std::filesystem::temp_directory_path() /
                 ("corvanta-vpn-prefs-" + std::to_string(::getpid()));
    // The process id is the same for all tests of a run, so the folder is emptied first in case it
    // still holds an earlier token.
    std::filesystem::remove_all(prefs_dir_);
    prefs_path_ = prefs_dir_ / "preferences.json";
    auto prefs = PreferencesStore::load(prefs_path_);
    waitFor(prefs);
    tokens_ = std::make_shared<TokenStorage>(prefs.get());
    HttpClientOptions options;
    options.baseUrl = server_.base_url();
    options.extraCaFiles.push_back(server_.ca_path());
    http_ = createHttpClient(tokens_, options);
    SignIn();
    Make();
  }
  ~VpnNotifierStandInTest() override {
    // Disposes the controller first, then lets the loop run briefly so that work already queued
    // can end while the members it uses still exist.
    if (vpn_) vpn_->dispose();
    spinFor(20);
    std::filesystem::remove_all(prefs_dir_);
  }

  // A function of its own because ASSERT macros return without a value, which a constructor does
  // not allow.
  void SignIn() {
    Json payload = {{"device_fingerprint", "fp-vpn"},
                    {"stable_device_id", "dev-vpn"},
                    {"stable_id_source", "native"},
                    {"device_integrity_status", "ok"},
                    {"platform", "linux"},
                    {"os_version", "test"},
                    {"locale", "ru-RU"}};
    auto boot = http_->post("/api/device/bootstrap", payload);
    waitFor(boot);
    // A missing token reads as an empty string, which the check below catches.
    auto token = boot.get().body.value("token", "");
    ASSERT_FALSE(token.empty());
    auto saved = tokens_->saveToken(token, "linux:fp-vpn");
    waitFor(saved);
  }

  // Builds a controller around the current http_. To change the client, replace http_, dispose the
  // old controller and call this again.
  void Make() {
    VpnNotifier::Dependencies deps;
    deps.tunnel = std::make_shared<TunnelClient>(&pipe_.application());
    deps.device = std::make_shared<DeviceClient>(&pipe_.application());
    deps.menuBar = std::make_shared<MenuBarClient>(&pipe_.application());
    // The lambda holds its own shared pointer, so a controller keeps the client it was made with
    // even after http_ is replaced.
    auto http = http_;
    deps.fetchConfig = [http] { return fetchWireguardConfig(http); };
    deps.sendDnsQuery = [this](std::string server) {
      // Never anything past loopback, whatever the configuration says.
      EXPECT_TRUE(isLoopbackV4(server)) << server;
      // EXPECT_TRUE only records a failure and does not stop the call, so the refusal has to be
      // made here as well.
      if (!isLoopbackV4(server)) {
        return async::Future<bool>::FromError(
            std::make_exception_ptr(std::runtime_error("refused: " + server)));
      }
      // Uses the address from the configuration but the responder's port, so no service on the
      // standard DNS port is involved.
      return exchangeDnsQuery(server, dns_.port(), buildDnsQuery("localhost", dnsQueryIdentifier()),
                              2s);
    };
    vpn_ = VpnNotifier::create(std::move(deps));
  }

  // Counts by path, because the record also holds the bootstrap request.
  int configRequests() const {
    int n = 0;
    for (const auto& r : server_.ReceivedRequests()) {
      if (r["path"] == "/api/wireguard/config") ++n;
    }
    return n;
  }

  // Waits for the attempt to end, not for success. A failed connect also completes the future and
  // leaves its message in state().
  void Connect() {
    auto done = vpn_->connect();
    waitFor(done);
    ASSERT_TRUE(done.ready());
  }

  // Declaration order is construction order: the runtime needs runner_ and clock_, and the fakes
  // need pipe_. vpn_ comes last, so it is destroyed before everything it talks to.
  engine::QtTaskRunner runner_;
  async::QtClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
  LogFolder log_;
  DevserverProcess server_;
  engine::MessengerPipe pipe_{&runner_};
  FakeTunnel tunnel_{&pipe_.platform()};
  FakeHost host_{&pipe_.platform()};
  LoopbackDnsResponder dns_;
  std::filesystem::path prefs_dir_;
  std::filesystem::path prefs_path_;
  std::shared_ptr<TokenStorage> tokens_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<VpnNotifier> vpn_;
};

TEST_F(VpnNotifierStandInTest, ConnectsWithTheServedConfigAndProbesItsDns) {
  Connect();
  EXPECT_EQ(vpn_->state().stage, "connected");
  EXPECT_FALSE(vpn_->state().error);
  ASSERT_TRUE(vpn_->state().config);
  // The probe runs after connect() has completed, so its answer needs a little more time on the
  // real loop.
  spinFor(300);
  auto flow = log_.Flow();
  ASSERT_FALSE(flow.empty());
  EXPECT_EQ(flow.back().message, "dns_probe_advisory");
  EXPECT_EQ(flow.back().extra["reachable"], true);
  // One connect sends one query; a repeated probe would raise the count.
  EXPECT_EQ(dns_.queries, 1);
}

TEST_F(VpnNotifierStandInTest, ConcurrentLoadsSendOneRequestAndLimitedAccessAlwaysRefetches) {
  server_.Control("PUT", "/control/access", {{"access_mode", "limited_telegram"}});
  // Both loads are started before the loop runs, so the second finds the first still open and
  // joins it, although both are forced.
  auto a = vpn_->loadConfig(true, false);
  auto b = vpn_->loadConfig(true, false);
  waitFor(a);
  waitFor(b);
  EXPECT_EQ(configRequests(), 1);
  ASSERT_TRUE(vpn_->state().config);
  EXPECT_EQ(vpn_->state().config->accessMode, "limited_telegram");

  // A configuration of limited access is fetched again for every connect.
  Connect();
  auto off = vpn_->disconnect();
  waitFor(off);
  Connect();
  // The shared load above is one request and each of the two connects adds one, which makes three.
  EXPECT_EQ(configRequests(), 3);
  EXPECT_EQ(vpn_->state().stage, "connected");
}

// The faults hit the loading of the configuration, so the connect must end disconnected, no longer
// processing, with a coded message and without having started the tunnel. Where only "(#1" is
// expected, any code beginning with 1 passes; the rows with a full code pin it.
TEST_F(VpnNotifierStandInTest, EveryBackendFaultEndsInItsCodedText) {
  struct Case {
    const char* name;
    Json fault;          // queued on GET /api/wireguard/config, or null
    Json access;         // PUT /control/access, or null
    std::string token;   // replaces the stored token when not empty
    std::string expect;  // the whole message, or a fragment with its code
    int origin = 0;      // 1: a short connect time-out; 2: a port nobody listens on
  } cases[] = {
      {"TLS handshake times out", {{"kind", "tls_stall"}}, nullptr, "", "(#1", 1},
      {"connection refused", nullptr, nullptr, "", "(#1", 2},
      {"500 with a body",
       {{"kind", "error"}, {"code", "INTERNAL_ERROR"}, {"status", 500}},
       nullptr,
       "",
       "(#1"},
      {"500 without a body", {{"kind", "status"}, {"status", 500}}, nullptr, "", "(#1"},
      {"malformed JSON", {{"kind", "malformed_json"}}, nullptr, "", "(#1"},
      {"no body", {{"kind", "empty_body"}}, nullptr, "", "(#1007)"},
      {"closed without an answer", {{"kind", "close"}}, nullptr, "", "(#1"},
      {"wrong member type", nullptr, {{"access_mode", 5}}, "", "(#1201)"},
      {"unknown token", nullptr, nullptr, "not-a-token", "(#1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearFaults();
    // Undoes the access value of an earlier row, so that a wrong member type does not spoil the
    // rows after it.
    server_.Control("PUT", "/control/access", {{"access_mode", nullptr}});
    if (!c.fault.is_null()) {
      Json fault = c.fault;
      // A stalled handshake happens before any path is sent, so that fault is queued without one.
      if (fault["kind"] != "tls_stall") fault["path"] = "/api/wireguard/config";
      server_.QueueFault(fault);
    }
    if (!c.access.is_null()) server_.Control("PUT", "/control/access", c.access);
    if (!c.token.empty()) {
      // The replaced token is not put back. The row that uses it is the last one, and a row added
      // after it would run with the bad token.
      auto saved = tokens_->saveToken(c.token, "linux:fp-vpn");
      waitFor(saved);
    }
    HttpClientOptions options;
    options.baseUrl = server_.base_url();
    options.extraCaFiles.push_back(server_.ca_path());
    // This time-out passes in real time, so it is kept to 1.5 seconds.
    if (c.origin == 1) options.connectTimeout = 1500ms;
    if (c.origin == 2) options.baseUrl = "https://localhost:" + std::to_string(closedPort());
    // Time-out and origin are handed over when the client is made, so each row gets a new client
    // and, through Make(), a new controller that has loaded nothing yet.
    http_ = createHttpClient(tokens_, options);
    vpn_->dispose();
    Make();
    Connect();
    EXPECT_EQ(vpn_->state().stage, "disconnected");
    EXPECT_FALSE(vpn_->state().processing);
    const std::string error = vpn_->state().error.value_or("");
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // The count runs over all rows so far, so one start in an earlier row would also show here.
    EXPECT_EQ(tunnel_.count("start"), 0);
  }
}

}  // namespace
}  // namespace corvanta
