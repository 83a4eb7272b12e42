/*
 * Carries out one HTTP request over its own TLS connection and reports the outcome as a
 * TransportResult value. The socket's signals drive it: the request is written once the handshake
 * is done, arriving bytes go to the parser, and success, error, close or timeout all meet in
 * finish. finish settles the future once, and later signals are ignored.
 */
#include "app/core/api/http_transport.h"

#include <QPointer>
#include <QSslSocket>

#include "app/core/api/http_response_parser.h"
#include "app/core/async/runtime.h"

namespace corvanta {
namespace {

using Failure = TransportResult::Failure;

// The connection and everything it reports, owned by the exchange's frame.
class Connection : public QObject {
 public:
  explicit Connection(TransportRequest request) : request_(std::move(request)) {}

  async::Future<TransportResult> run() {
    auto* socket = new QSslSocket(this);
    socket_ = socket;
    socket->setSslConfiguration(request_.tls);
    socket->setPeerVerifyName(request_.url.host());
    connect(socket, &QSslSocket::encrypted, this, &Connection::onEncrypted);
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      // Never ignored: the handshake fails after this.
      for (const auto& e : errors) certificateErrors_ << e.errorString();
    });
    connect(socket, &QSslSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Connection::onError);
    connect(socket, &QAbstractSocket::disconnected, this, &Connection::onDisconnected);
    // The timer's callback can outlive the connection, so it holds a guarded pointer that turns
    // null on deletion.
    QPointer<Connection> self(this);
    timer_ = async::CurrentClock().StartTimer(request_.connectTimeout, [self] {
      if (self && !self->connected_) {
        self->fail(Failure::connectTimeout, QStringLiteral("no connection within %1 ms")
                                                .arg(self->request_.connectTimeout.count()));
      }
    });
    socket->connectToHostEncrypted(request_.url.host(),
                                   static_cast<quint16>(request_.url.port(443)));
    return done_.future();
  }

 private:
  // Writing waits for this signal so that the headers, which may hold a token, leave only after
  // the handshake has succeeded.
  void onEncrypted() {
    connected_ = true;
    timer_.Cancel();
    QByteArray target = request_.url.path(QUrl::FullyEncoded).toUtf8();
    // A request line needs a target, so a URL without a path asks for "/".
    if (target.isEmpty()) target = "/";
    if (request_.url.hasQuery()) target += "?" + request_.url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = request_.url.host(QUrl::FullyEncoded).toUtf8();
    // port() is -1 when the URL names none, so Host is "localhost:8443" with a port and plain
    // "localhost" without.
    if (request_.url.port() > 0) host += ":" + QByteArray::number(request_.url.port());
    QByteArray head = request_.method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request_.headers) head += name + ": " + value + "\r\n";
    // A POST without a body still announces "Content-Length: 0"; a GET without one leaves the
    // header out.
    if (!request_.body.isEmpty() || request_.method != "GET") {
      head += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket_->write(head + request_.body);
  }

  void onReadyRead() {
    if (finished_) return;
    if (parser_.feed(socket_->readAll())) {
      if (parser_.bad()) return fail(Failure::protocol, QStringLiteral("the answer is not HTTP"));
      succeed();
    }
  }

  void onDisconnected() {
    if (finished_) return;
    // Takes in bytes still unread at the close before deciding; after that, only an answer framed
    // by the close can count as whole.
    if (parser_.feed(socket_->readAll()))
      return parser_.bad() ? fail(Failure::protocol, "bad answer") : succeed();
    if (parser_.finishAtClose()) return succeed();
    fail(connected_ ? Failure::closed : Failure::connection,
         QStringLiteral("the connection closed before a whole answer"));
  }

  void onError(QAbstractSocket::SocketError error) {
    if (finished_) return;
    // A close by the peer can be the normal end of an answer, so onDisconnected decides whether it
    // is a failure.
    if (error == QAbstractSocket::RemoteHostClosedError) return onDisconnected();
    // Tested before the general case, or a refused certificate would be reported as a plain
    // connection failure.
    if (!certificateErrors_.isEmpty()) {
      return fail(Failure::certificate, certificateErrors_.join(QStringLiteral("; ")));
    }
    // connected_ means that the handshake finished, not just TCP, so a handshake that breaks
    // without certificate errors is still Failure::connection.
    fail(connected_ ? Failure::closed : Failure::connection, socket_->errorString());
  }

  void succeed() {
    TransportResult result;
    result.status = parser_.status();
    result.contentType = parser_.contentType();
    result.body = parser_.body();
    finish(std::move(result));
  }

  void fail(Failure failure, const QString& why) {
    TransportResult result;
    result.failure = failure;
    result.error = why;
    finish(std::move(result));
  }

  void finish(TransportResult result) {
    if (finished_) return;
    finished_ = true;
    timer_.Cancel();
    // Disconnecting comes before abort, which can emit disconnected and would otherwise call back
    // into this object.
    socket_->disconnect(this);
    socket_->abort();
    // Kept last: completing may resume the waiting frame, so the object's state has to be settled
    // by then.
    done_.Complete(std::move(result));
  }

  TransportRequest request_;
  QSslSocket* socket_ = nullptr;
  HttpResponseParser parser_;
  QStringList certificateErrors_;
  async::Timer timer_;
  async::Completer<TransportResult> done_;
  bool connected_ = false;
  bool finished_ = false;
};

}  // namespace

async::Future<TransportResult> exchange(TransportRequest request) {
  // The connection lives exactly as long as this frame; deleteLater because
  // the frame may resume from inside one of the socket's own signals.
  std::unique_ptr<Connection, void (*)(Connection*)> connection(
      new Connection(std::move(request)), [](Connection* c) { c->deleteLater(); });
  // Awaiting here, rather than returning run()'s future, keeps the frame and thus the connection
  // alive until the result is in.
  co_return co_await connection->run();
}

}  // namespace corvanta
