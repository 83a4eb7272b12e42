// Feeds an arbitrary answer to the HTTP response parser in pieces whose sizes
// come from the input itself, then as if the connection closed.
#include <cstdlib>

#include "app/core/api/http_response_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 64;
  corvanta::HttpResponseParser parser;
  bool done = false;
  for (size_t pos = 1; pos < size && !done; pos += piece) {
    size_t n = std::min(piece, size - pos);
    done = parser.feed(QByteArray(reinterpret_cast<const char*>(data + pos), int(n)));
  }
  if (!done) parser.finishAtClose();
  QByteArray body = parser.body();
  if (body.size() > int(size)) std::abort();  // a body can never outgrow its input
  return 0;
}
