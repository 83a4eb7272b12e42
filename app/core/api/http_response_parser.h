#pragma once

#include <QByteArray>
#include <optional>

namespace corvanta {

// Parses an HTTP/1.x answer as it arrives. Bodies are framed by
// Content-Length, by chunked transfer coding, or by the end of the connection.
class HttpResponseParser {
 public:
  // No service answer comes near this; a peer that sends more is cut off
  // rather than allowed to fill memory.
  static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

  // True once the whole answer is in (or it turned out bad).
  bool feed(const QByteArray& bytes);
  // The connection ended: an answer framed by the end is now whole.
  bool finishAtClose() { return headersDone_ && !length_ && !chunked_ && !bad_; }

  bool bad() const { return bad_; }
  bool headersDone() const { return headersDone_; }
  int status() const { return status_; }
  const QByteArray& contentType() const { return contentType_; }
  QByteArray body() const { return chunked_ ? decoded_ : buffer_; }

 private:
  bool parseHead(const QByteArray& head);
  bool bodyComplete();
  bool decodeChunks();

  QByteArray buffer_;
  QByteArray decoded_;
  QByteArray contentType_;
  std::optional<qint64> length_;
  bool chunked_ = false;
  bool headersDone_ = false;
  bool bad_ = false;
  int status_ = 0;
};

}  // namespace corvanta
