#include "app/features/wireguard/data/dns_probe.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/core/async/errors.h"
#include "app/core/async/runtime.h"

namespace corvanta {

QByteArray buildDnsQuery(std::string_view host, quint16 identifier) {
  QByteArray q;
  q.reserve(static_cast<qsizetype>(12 + host.size() + 2 + 4));
  q.append(static_cast<char>(identifier >> 8));
  q.append(static_cast<char>(identifier & 0xFF));
  // Flags: a standard query with recursion desired; one question, no
  // answer, authority or additional records.
  static constexpr char kHeaderRest[] = {0x01, 0x00, 0x00, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00};
  q.append(kHeaderRest, sizeof kHeaderRest);
  while (!host.empty()) {
    auto dot = host.find('.');
    auto label = host.substr(0, dot);
    host.remove_prefix(dot == std::string_view::npos ? host.size() : dot + 1);
    if (label.empty()) continue;
    // A longer label would read as a compression pointer or overflow its
    // length byte.
    if (label.size() > 63) throw std::invalid_argument("DNS label longer than 63 bytes");
    q.append(static_cast<char>(label.size()));
    q.append(label.data(), static_cast<qsizetype>(label.size()));
  }
  q.append('\0');
  static constexpr char kTypeAndClass[] = {0x00, 0x01, 0x00, 0x01};  // A, Internet
  q.append(kTypeAndClass, sizeof kTypeAndClass);
  return q;
}

quint16 dnsQueryIdentifier() {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<quint16>(static_cast<uint64_t>(micros.count()) & 0xFFFF);
}

namespace {

// The completer of one exchange. Only the wait's timer callback owns it: if
// the clock drops that callback unfired, the completer goes with it and the
// exchange fails (broken promise) instead of waiting forever with its socket
// open. The socket's handler reaches it weakly.
struct PendingAnswer {
  async::Completer<bool> done;
};

}  // namespace

async::Future<bool> exchangeDnsQuery(std::string server, quint16 port, QByteArray query,
                                     async::Duration wait) {
  QHostAddress address;
  if (!address.setAddress(QString::fromStdString(server))) {
    throw std::runtime_error("DNS server is not a numeric IP address: " + server);
  }
  if (query.size() < 2) throw std::runtime_error("DNS query too short");
  // An IPv6 server gets an IPv6 socket: an IPv4 one cannot send to it.
  const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  // Owned by the frame, so it is closed however the frame ends.
  auto socket = std::make_unique<QUdpSocket>();
  if (!socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
    throw std::runtime_error("DNS socket: " + socket->errorString().toStdString());
  }
  auto pending = std::make_shared<PendingAnswer>();
  auto answer = pending->done.future();
  std::weak_ptr<PendingAnswer> weak = pending;
  QUdpSocket* s = socket.get();
  const char id0 = query[0];
  const char id1 = query[1];
  QObject::connect(s, &QUdpSocket::readyRead, s, [s, weak, address, port, id0, id1] {
    auto p = weak.lock();
    while (s->hasPendingDatagrams()) {
      QNetworkDatagram datagram = s->receiveDatagram();
      if (!p || p->done.completed()) continue;  // drained, never answered twice
      if (!datagram.isValid() || datagram.senderPort() != port ||
          !datagram.senderAddress().isEqual(address, QHostAddress::TolerantConversion)) {
        continue;
      }
      const QByteArray data = datagram.data();
      if (data.size() < 12) {
        p->done.Complete(false);
      } else if (data[0] == id0 && data[1] == id1) {
        p->done.Complete(true);
      }
    }
  });
  QObject::connect(s, &QUdpSocket::errorOccurred, s, [s, weak](QAbstractSocket::SocketError) {
    if (auto p = weak.lock(); p && !p->done.completed()) {
      p->done.CompleteError(std::runtime_error("DNS socket: " + s->errorString().toStdString()));
    }
  });
  if (s->writeDatagram(query, address, port) != query.size()) {
    throw std::runtime_error("DNS query not sent: " + s->errorString().toStdString());
  }
  async::Timer timer = async::CurrentClock().StartTimer(wait, [pending] {
    if (!pending->done.completed()) {
      pending->done.CompleteError(async::TimeoutError("DNS query timed out"));
    }
  });
  pending.reset();
  co_return co_await answer;
}

}  // namespace corvanta
