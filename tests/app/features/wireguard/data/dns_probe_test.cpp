/*
 * Tests a single DNS query over UDP: its bytes, which replies settle the exchange, how it times
 * out and whether its socket is released. Real sockets on the loopback address play the server,
 * and everything runs on one Qt event loop, so a responder answers only while a test pumps events.
 * The fixture installs the task runner and clock that the exchange works with. The last test swaps
 * that clock for a fake one to drop a timer before it fires.
 */
#include "app/features/wireguard/data/dns_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>

#include "app/core/async/errors.h"
#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/features/wireguard/data/vpn_errors.h"
#include "corvanta/engine/qt_task_runner.h"
#include "qt_event_wait.h"

namespace corvanta {
namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Whether a plain socket, asking for no address sharing, can take the port
// on 127.0.0.1: not while the exchange's socket (any address) still holds it.
bool portIsFree(quint16 port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Socket addresses hold both the port and the IP in network byte order, hence the conversions.
  addr.sin_port = htons(port);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

using testing::waitFor;
// A UDP responder on 127.0.0.1 that answers each query it gets by calling
// `reply` with the query and the socket to answer from.
class Responder {
 public:
  using Reply = std::function<void(const QNetworkDatagram& query, QUdpSocket& self)>;
  // Port 0 lets the system choose a free port, which tests then read from port(). The handler
  // captures `this`, so the object must stay where it is; the connection ends together with the
  // socket member.
  explicit Responder(Reply reply) : reply_(std::move(reply)) {
    EXPECT_TRUE(socket_.bind(kLoopback, 0));
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
      // Reads until nothing is pending, because readyRead isn't emitted again while a datagram is
      // left unread.
      while (socket_.hasPendingDatagrams()) {
        QNetworkDatagram q = socket_.receiveDatagram();
        ++received_;
        // With an empty `reply` the query is still counted but gets no answer.
        if (reply_) reply_(q, socket_);
      }
    });
  }
  quint16 port() const { return socket_.localPort(); }
  int received() const { return received_; }

  // The answer carries the address and port of `from`, so passing a different socket makes it look
  // like another server's.
  static void send(QUdpSocket& from, const QNetworkDatagram& to, QByteArray data) {
    from.writeDatagram(data, to.senderAddress(), to.senderPort());
  }
  // The query's identifier followed by `size - 2` bytes.
  static QByteArray answer(const QByteArray& query, int size, char id0Delta = 0) {
    QByteArray a(size, '\x81');
    if (size >= 2) {
      // The delta alters only the first byte: a query with id 0x1234 and a delta of 1 gets an
      // answer with id 0x1334.
      a[0] = static_cast<char>(query[0] + id0Delta);
      a[1] = query[1];
    }
    return a;
  }

 private:
  QUdpSocket socket_;
  Reply reply_;
  int received_ = 0;
};

class DnsProbeTest : public ::testing::Test {
 protected:
  // Qt sockets and timers need an application object before they can deliver events.
  static void SetUpTestSuite() { testing::ensureCoreApplication("dns_probe_test"); }

  async::Future<bool> exchange(quint16 port, async::Duration wait = async::Duration(2000)) {
    return exchangeDnsQuery("127.0.0.1", port, buildDnsQuery("a.example", 0x1234), wait);
  }

  // The runtime holds pointers to the runner and the clock, so both are declared before it and
  // destroyed after it.
  engine::QtTaskRunner runner_;
  async::QtClock clock_;
  async::ScopedRuntime runtime_{&runner_, &clock_};
};

TEST_F(DnsProbeTest, QueryLayout) {
  const QByteArray q = buildDnsQuery("a.example", 0xBEEF);
  // The length bytes stand in literals of their own because a hex escape takes in every hex digit
  // that follows: "\x07example" would swallow the first e. The total is 12 header bytes, 2 + 8 for
  // the labels, 1 for the root and 4 for type and class, which makes 27.
  const char expected[] =
      "\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
      "\x01"
      "a"
      "\x07"
      "example"
      "\x00"
      "\x00\x01\x00\x01";
  EXPECT_EQ(q.size(), 27);
  // The data contains zero bytes, so the length comes from sizeof, less one for the literal's own
  // terminator.
  EXPECT_EQ(q, QByteArray(expected, sizeof expected - 1));

  // A trailing dot adds no empty label; an empty name is the root alone.
  EXPECT_EQ(buildDnsQuery("a.example.", 0xBEEF), q);
  EXPECT_EQ(buildDnsQuery("", 1).size(), 12 + 1 + 4);
  EXPECT_EQ(buildDnsQuery(std::string(63, 'x'), 1).size(), 12 + 1 + 63 + 1 + 4);
  // 63 bytes is the longest label DNS allows, so 64 is refused instead of being cut.
  EXPECT_THROW(buildDnsQuery(std::string(64, 'x') + ".test", 1), std::invalid_argument);
}

TEST_F(DnsProbeTest, AnswersFromTheServerDecideTheResult) {
  struct Case {
    const char* name;
    std::vector<QByteArray (*)(const QByteArray&)> replies;  // sent in order
    bool expected;
  };
  // Twelve bytes is the size of a DNS header. A shorter reply with the right id ends the exchange
  // with false and not with an error, whereas a reply with a wrong id is skipped and the wait goes
  // on for the next one.
  const Case cases[] = {
      {"matching answer", {[](const QByteArray& q) { return Responder::answer(q, 40); }}, true},
      {"12 bytes are enough", {[](const QByteArray& q) { return Responder::answer(q, 12); }}, true},
      {"11-byte reply", {[](const QByteArray& q) { return Responder::answer(q, 11); }}, false},
      {"wrong identifier, then the right one",
       {[](const QByteArray& q) { return Responder::answer(q, 40, 1); },
        [](const QByteArray& q) { return Responder::answer(q, 40); }},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Responder server([&](const QNetworkDatagram& q, QUdpSocket& self) {
      for (auto reply : c.replies) Responder::send(self, q, reply(q.data()));
    });
    auto f = exchange(server.port());
    waitFor(f);
    ASSERT_TRUE(f.ready());
    ASSERT_FALSE(f.failed()) << errorText(f.error());
    EXPECT_EQ(f.get(), c.expected);
    // The query is sent once per exchange, even when the first reply is skipped.
    EXPECT_EQ(server.received(), 1);
  }
}

TEST_F(DnsProbeTest, AnAnswerFromAnotherPortIsIgnored) {
  QUdpSocket other;
  ASSERT_TRUE(other.bind(kLoopback, 0));
  // The id in this answer is right, so its source port is the only thing that sets it apart.
  Responder server([&](const QNetworkDatagram& q, QUdpSocket&) {
    Responder::send(other, q, Responder::answer(q.data(), 40));
  });
  QElapsedTimer t;
  t.start();
  auto f = exchange(server.port(), async::Duration(300));
  waitFor(f);
  ASSERT_TRUE(f.failed());
  EXPECT_THROW(f.get(), async::TimeoutError);
  // Shows that the foreign answer didn't end the wait early.
  EXPECT_GE(t.elapsed(), 290);
}

TEST_F(DnsProbeTest, NoReplyTimesOutAfterTheWait) {
  Responder silent(nullptr);
  QElapsedTimer t;
  t.start();
  auto f = exchange(silent.port(), async::Duration(200));
  waitFor(f);
  ASSERT_TRUE(f.failed());
  EXPECT_THROW(f.get(), async::TimeoutError);
  EXPECT_GE(t.elapsed(), 190);
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_EQ(silent.received(), 1);
}

TEST_F(DnsProbeTest, AServerThatIsNotANumericAddressFailsBeforeSending) {
  // Even "localhost" is refused, since no name is looked up, and a port inside the address isn't
  // accepted either.
  for (const char* server : {"localhost", "resolver.example", "", "127.0.0.1:53"}) {
    auto f = exchangeDnsQuery(server, 53, buildDnsQuery("a.b", 1), async::Duration(200));
    // There is no wait before this check: the future has to be failed on return, without the event
    // loop running.
    ASSERT_TRUE(f.ready()) << server;  // failed at once, nothing sent
    EXPECT_THROW(f.get(), std::runtime_error) << server;
  }
}

TEST_F(DnsProbeTest, TheSocketIsClosedOnEveryPath) {
  struct Case {
    const char* name;
    bool answer;
    bool dropFuture;
    bool dropClock;  // the clock goes away with the wait's timer unfired
  };
  const Case cases[] = {
      {"answered", true, false, false},
      {"timed out", false, false, false},
      {"abandoned by its caller", false, true, false},
      {"its timer dropped unfired", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero means that no query has arrived yet. The responder stores the sender's port here, which
    // is the port of the exchange's own socket.
    quint16 usedPort = 0;
    Responder server([&](const QNetworkDatagram& q, QUdpSocket& self) {
      usedPort = q.senderPort();
      if (c.answer) Responder::send(self, q, Responder::answer(q.data(), 40));
    });
    // Declared outside the block so that the future can outlive the fake clock.
    std::optional<async::Future<bool>> f;
    {
      async::FakeClock fake;
      std::optional<async::ScopedRuntime> fakeTime;
      // Declared after the clock it points to, so it is destroyed first when the block ends. In
      // the other rows it stays empty and the fixture's real clock is used.
      if (c.dropClock) fakeTime.emplace(&runner_, &fake);
      f = exchange(server.port(), async::Duration(200));
      QElapsedTimer t;
      t.start();
      while (usedPort == 0 && t.elapsed() < 2000) QCoreApplication::processEvents();
      ASSERT_NE(usedPort, 0);
      EXPECT_FALSE(portIsFree(usedPort));
      if (c.dropFuture) f.reset();
    }
    // Empty only in the abandoned row. A timer dropped unfired must still settle the future, with
    // a failure, or the caller would wait for ever.
    if (f) {
      waitFor(*f);
      ASSERT_TRUE(f->ready());
      EXPECT_EQ(f->failed(), !c.answer);
    }
    QElapsedTimer t;
    t.start();
    // The socket may be closed only in a later turn of the event loop, so events are pumped for up
    // to two seconds before the verdict.
    while (!portIsFree(usedPort) && t.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(portIsFree(usedPort)) << "port " << usedPort << " still bound";
  }
}

}  // namespace
}  // namespace corvanta
