/*
 * Feeds raw HTTP answers to HttpResponseParser and checks the status, the body and whether the
 * answer was refused. feed() gives true once the answer is settled, be it complete or bad, and the
 * caller then stops feeding. An answer that states no length stays open until finishAtClose()
 * reports the end of the connection.
 */
#include "app/core/api/http_response_parser.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// Feeds an answer in pieces of `step` bytes; gives whether it completed
// before the end of the data.
bool feedInPieces(HttpResponseParser& parser, const QByteArray& data, int step) {
  // mid() clips at the end of the data, so the last piece may be shorter than `step`.
  for (int i = 0; i < data.size(); i += step) {
    if (parser.feed(data.mid(i, step))) return true;
  }
  return false;
}

TEST(HttpResponseParserTest, FramesBodiesInEveryWay) {
  // In the chunked row the sizes are hexadecimal: 4 for "Wiki", 5 for "pedia" and E, 14 bytes, for
  // the rest, whose own line breaks must not be taken for framing.
  struct Case {
    const char* name;
    QByteArray data;
    bool completeBeforeClose;
    int status;
    QByteArray body;
  } cases[] = {
      {"content length",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"a\": "
       "true}",
       true, 200, "{\"a\": true}"},
      {"content length with extra bytes ignored",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", true, 200, "ok"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n5\r\npedia\r\n"
       "E\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n",
       true, 200, "Wikipedia in\r\n\r\nchunks."},
      {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", true, 204, ""},
      {"until close", "HTTP/1.0 500 Oops\r\nContent-Type: text/plain\r\n\r\nbroken", false, 500,
       "broken"},
      {"lower-case names, LF only", "HTTP/1.1 401 X\ncontent-length: 3\n\r\n\r\nabc", true, 401,
       "abc"},
  };
  for (const auto& c : cases) {
    // Step 1 splits every line break and number, while 1000 is longer than any row and hands over
    // the whole answer at once. Only then do the extra bytes reach the parser together with the
    // body.
    for (int step : {1, 3, 1000}) {
      HttpResponseParser parser;
      bool complete = feedInPieces(parser, c.data, step);
      EXPECT_EQ(complete, c.completeBeforeClose) << c.name << " step " << step;
      if (!complete) {
        EXPECT_TRUE(parser.finishAtClose()) << c.name;
      }
      EXPECT_FALSE(parser.bad()) << c.name;
      EXPECT_EQ(parser.status(), c.status) << c.name;
      EXPECT_EQ(parser.body(), c.body) << c.name << " step " << step;
    }
  }
}

TEST(HttpResponseParserTest, IncompleteOrForeignAnswersAreNotAccepted) {
  HttpResponseParser cut;
  // Four bytes have come out of the ten announced, so the parser waits, and the close then counts
  // as a failure.
  EXPECT_FALSE(cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"));
  EXPECT_FALSE(cut.finishAtClose());  // the length promised more

  HttpResponseParser noHead;
  EXPECT_FALSE(noHead.feed("HTTP/1.1 200 OK\r\nContent-Le"));
  EXPECT_FALSE(noHead.finishAtClose());

  for (QByteArray bad :
       {QByteArray("SSH-2.0-OpenSSH\r\n\r\n"), QByteArray("HTTP/1.1 abc\r\n\r\n"),
        QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n"),
        QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
        // A chunk size near the top of the range must not overflow the length sums.
        QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nx")}) {
    HttpResponseParser p;
    // A refused answer also makes feed() give true, so a caller has to look at bad() before using
    // the body.
    EXPECT_TRUE(p.feed(bad)) << bad.constData();
    EXPECT_TRUE(p.bad()) << bad.constData();
  }
}

TEST(HttpResponseParserTest, AnAnswerPastTheSizeLimitIsCutOff) {
  HttpResponseParser p;
  // A huge announced length is not refused by itself; the parser gives up only as body bytes
  // arrive, at the latest within the 17 MiB sent below.
  EXPECT_FALSE(p.feed("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"));
  QByteArray block(1024 * 1024, 'x');
  bool done = false;
  for (int i = 0; i < 17 && !done; ++i) done = p.feed(block);
  EXPECT_TRUE(done);
  EXPECT_TRUE(p.bad());
}

}  // namespace
}  // namespace corvanta
