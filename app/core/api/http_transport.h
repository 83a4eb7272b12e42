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

// Parses an answer as it arrives. Bodies are framed by Content-Length, by
// chunked transfer coding, or by the end of the connection.
class HttpResponseParser {
 public:
  // No service answer comes near this; a peer that sends more is cut off
  // rather than allowed to fill memory.
  static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

  // True once the whole answer is in.
  bool feed(const QByteArray& bytes) {
    if (bad_) return true;
    if (qint64(buffer_.size()) + decoded_.size() + bytes.size() > kMaxAnswerBytes) {
      bad_ = true;
      return true;
    }
    buffer_ += bytes;
    if (!headersDone_) {
      int end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) return false;
      if (!parseHead(buffer_.left(end))) return true;
      buffer_.remove(0, end + 4);
      headersDone_ = true;
    }
    return bodyComplete();
  }
  // The connection ended: an answer framed by the end is now whole.
  bool finishAtClose() { return headersDone_ && !length_ && !chunked_ && !bad_; }

  bool bad() const { return bad_; }
  bool headersDone() const { return headersDone_; }
  int status() const { return status_; }
  const QByteArray& contentType() const { return contentType_; }
  QByteArray body() const { return chunked_ ? decoded_ : buffer_; }

 private:
  bool parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    status_ = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
      bad_ = true;
      return false;
    }
    for (int i = 1; i < lines.size(); ++i) {
      int colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      QByteArray name = lines[i].left(colon).trimmed().toLower();
      QByteArray value = lines[i].mid(colon + 1).trimmed();
      if (name == "content-length") {
        length_ = value.toLongLong(&ok);
        if (!ok || *length_ < 0) bad_ = true;
      } else if (name == "transfer-encoding") {
        chunked_ = value.toLower().contains("chunked");
      } else if (name == "content-type") {
        contentType_ = value;
      }
    }
    // 1xx, 204 and 304 carry no body.
    if (status_ < 200 || status_ == 204 || status_ == 304) length_ = 0;
    return !bad_;
  }

  bool bodyComplete() {
    if (bad_) return true;
    if (chunked_) return decodeChunks();
    if (length_) return buffer_.size() >= *length_ && (buffer_.truncate(*length_), true);
    return false;
  }

  bool decodeChunks() {
    for (;;) {
      int lineEnd = buffer_.indexOf("\r\n");
      if (lineEnd < 0) return false;
      bool ok = false;
      qint64 size = buffer_.left(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        bad_ = true;
        return true;
      }
      if (size == 0) return true;  // trailers, if any, are not needed
      if (size > kMaxAnswerBytes) {
        bad_ = true;
        return true;
      }
      if (qint64(buffer_.size()) < qint64(lineEnd) + 2 + size + 2) return false;
      decoded_ += buffer_.mid(lineEnd + 2, size);
      buffer_.remove(0, lineEnd + 2 + size + 2);
    }
  }

  QByteArray buffer_;
  QByteArray decoded_;
  QByteArray contentType_;
  std::optional<qint64> length_;
  bool chunked_ = false;
  bool headersDone_ = false;
  bool bad_ = false;
  int status_ = 0;
};

async::Future<TransportResult> exchange(TransportRequest request);

}  // namespace corvanta
