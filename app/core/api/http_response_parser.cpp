/*
 * Collects bytes until the head is complete, then frames the body by chunks, by length or by the
 * close of the connection. Once an answer is bad it stays bad, and feed returns true so that the
 * caller stops; bad() must therefore be checked before the result is used.
 */
#include "app/core/api/http_response_parser.h"

#include <QList>

namespace corvanta {

bool HttpResponseParser::feed(const QByteArray& bytes) {
  if (bad_) return true;
  // Checked before appending, and counts head and chunk framing still buffered as well as decoded
  // data.
  if (qint64(buffer_.size()) + decoded_.size() + bytes.size() > kMaxAnswerBytes) {
    bad_ = true;
    return true;
  }
  buffer_ += bytes;
  if (!headersDone_) {
    int end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    if (!parseHead(buffer_.left(end))) return true;
    // From here on buffer_ holds only body bytes, which body() and the length test rely on.
    buffer_.remove(0, end + 4);
    headersDone_ = true;
  }
  return bodyComplete();
}

bool HttpResponseParser::parseHead(const QByteArray& head) {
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

bool HttpResponseParser::bodyComplete() {
  if (bad_) return true;
  if (chunked_) return decodeChunks();
  // Bytes past the announced length are cut off.
  if (length_) return buffer_.size() >= *length_ && (buffer_.truncate(*length_), true);
  return false;
}

bool HttpResponseParser::decodeChunks() {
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
    // Must precede the sum below, which a huge size could overflow.
    if (size > kMaxAnswerBytes) {
      bad_ = true;
      return true;
    }
    // "5\r\nhello\r\n" needs 1 + 2 + 5 + 2 = 10 bytes. A partial chunk stays in the buffer for the
    // next feed.
    if (qint64(buffer_.size()) < qint64(lineEnd) + 2 + size + 2) return false;
    decoded_ += buffer_.mid(lineEnd + 2, size);
    buffer_.remove(0, lineEnd + 2 + size + 2);
  }
}

}  // namespace corvanta
