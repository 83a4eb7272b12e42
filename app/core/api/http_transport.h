#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/core/async/clock.h"
#include "app/core/async/future.h"

namespace corvanta {

// One HTTP/1.1 exchange over its own TLS connection: connect, verify the
// certificate, send, read the whole answer, close. Exactly one attempt is
// made, whatever happens (Qt's own HTTP stack resends a request whose
// connection closes before the answer, which a service call must never do).
struct TransportRequest {
  QUrl url;  // https only
  QByteArray method;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QSslConfiguration tls;
  // Allowed for the TCP connection and the TLS handshake together.
  async::Duration connectTimeout{10000};
};

struct TransportResult {
  enum class Failure {
    none,            // an answer arrived
    connectTimeout,  // no connection within connectTimeout
    certificate,     // the server's certificate was refused
    connection,      // the connection could not be made
    closed,          // the connection ended before a whole answer
    protocol,        // the answer was not HTTP/1.x
  };
  Failure failure = Failure::none;
  QString error;  // the reason, for a failure
  int status = 0;
  QByteArray contentType;
  QByteArray body;
};

async::Future<TransportResult> exchange(TransportRequest request);

}  // namespace corvanta
