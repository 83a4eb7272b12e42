#include "app/features/support/data/support_repository.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "app/core/ui/error_messages.h"
#include "standin_session.h"

namespace corvanta {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;
using testing::waitFor;
using namespace std::chrono_literals;

const std::string kNoConnection =
    "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)";
const std::string kGeneric(kSupportRateLimitedText);
const std::string kWaitPrefix =
    "Можно отправить только одно обращение в поддержку в сутки. Следующее — через ";

class SupportRepositoryTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so it also holds for suites that run later in the
  // same binary. tzset makes the C library take up the new value.
  static void SetUpTestSuite() {
    // Far from UTC, so a time without a zone read as UTC would be hours off.
    ::setenv("TZ", "Asia/Vladivostok", 1);
    ::tzset();
  }

  // An empty `http` means a client obtained from the session for this call. The check on readiness
  // is an EXPECT because an ASSERT can't be used in a function that returns a value.
  async::Future<void> send(std::string text, std::shared_ptr<HttpClient> http = {}) {
    auto f = submitServiceFeedback(http ? http : s_.client(), device_id_, std::move(text));
    waitFor(f);
    EXPECT_TRUE(f.ready());
    return f;
  }
  // Has to be called before the send it is meant for. The body may be any JSON value, not just an
  // object, which lets a test try shapes the repository can't read a time from.
  void queue429(Json body) {
    s_.server.QueueFault({{"path", "/api/support/requests"},
                          {"kind", "status"},
                          {"status", 429},
                          {"body", std::move(body)}});
  }

  // Keeps the device id of the new session, so calling it again switches later sends to the other
  // account's id.
  void signIn(const std::string& stableId) {
    s_.signIn(stableId);
    device_id_ = s_.deviceId();
  }

  testing::StandinSession s_{"support_repository_test"};
  std::string device_id_;
};

TEST_F(SupportRepositoryTest, SendsTheBodyOnceAndTheStandinLimitsTheNext) {
  signIn("dev-support-1");
  auto first = send("\n  Не подключается  \n");
  ASSERT_FALSE(first.failed());
  auto sent = s_.requests("POST", "/api/support/requests");
  ASSERT_EQ(sent.size(), 1u);
  // The bytes on the wire, members in order.
  EXPECT_EQ(sent[0]["body"], R"({"email":")" + std::string(supportRequestEmail()) +
                                 R"(","message":"[App support]\nDevice ID: )" + device_id_ +
                                 R"(\n\nНе подключается","source":"app","device_id":")" +
                                 device_id_ + R"("})");

  // The stand-in's own limit: the next time is a day ahead, in UTC.
  auto second = send("Еще раз");
  ASSERT_TRUE(second.failed());
  try {
    // Any other exception type escapes the handler and is reported by the test framework as a
    // failure.
    std::rethrow_exception(second.error());
  } catch (const SupportRateLimitException& e) {
    ASSERT_TRUE(e.nextAvailableAt());
    // The day started when the server took the first request, so slightly less than 24 hours
    // remain here, and whole minutes round that down to 23 h 59 min.
    EXPECT_EQ(e.userMessage(Clock::now()), kWaitPrefix + "23 ч 59 мин.");
  }
}

TEST_F(SupportRepositoryTest, InvalidTextSendsNothing) {
  signIn("dev-support-2");
  // The first text is empty once trimmed, and the second is one unit over the limit of 2000.
  for (const std::string& text : {std::string(" \n "), std::string(2001, 'x')}) {
    auto f = send(text);
    ASSERT_TRUE(f.failed());
    EXPECT_THROW(std::rethrow_exception(f.error()), std::invalid_argument);
    EXPECT_EQ(uiErrorMessageFromError(f.error()), *validateSupportMessage(text));
  }
  // Checked after the loop, so it covers both texts.
  EXPECT_TRUE(s_.requests("POST", "/api/support/requests").empty());
}

TEST_F(SupportRepositoryTest, RateLimitAnswerReadsTheNextTimeLeniently) {
  // One reading of the clock serves both to build the dates and to format the waits, so the time
  // the requests take doesn't change the expected minutes.
  const auto now = Clock::now();
  // The instant `ahead` of now, written with a zone offset in seconds, or
  // without a zone (local time).
  auto iso = [&](std::chrono::seconds ahead, std::optional<int> offset = 0) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>((now + ahead).time_since_epoch())
            .count();
    if (!offset) {
      return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
          .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
          .toStdString();
    }
    // The offset changes only how the instant is written: with -5 * 3600 the clock time is five
    // hours behind UTC, yet the wait stays the same.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, *offset)
        .toString(Qt::ISODate)
        .toStdString();
  };
  struct Case {
    const char* name;
    Json body;
    std::string expected;
  };
  // The written dates hold whole seconds, so up to a second is lost. The spare seconds absorb
  // that: exactly 3 h ahead could come back as 2 h 59 min, while 3 h 20 s still gives 3 h. A date
  // in the past, a value that isn't a date string and a body that isn't an object all end in the
  // text without a time.
  const Case cases[] = {
      {"future, UTC", {{"next_available_at", iso(90min + 30s + 5s)}}, kWaitPrefix + "1 ч 30 мин."},
      {"future, with an offset",
       {{"next_available_at", iso(3h + 20s, -5 * 3600)}},
       kWaitPrefix + "3 ч."},
      {"future, no zone: local time",
       {{"next_available_at", iso(2h + 20s, std::nullopt)}},
       kWaitPrefix + "2 ч."},
      {"past", {{"next_available_at", iso(-10min)}}, kGeneric},
      {"a number", {{"next_available_at", 1'900'000'000}}, kGeneric},
      {"not a date", {{"next_available_at", "tomorrow"}}, kGeneric},
      {"missing", Json::object(), kGeneric},
      {"null", {{"next_available_at", nullptr}}, kGeneric},
      {"an array body", Json::array({iso(1h)}), kGeneric},
      {"a text body", Json("next_available_at"), kGeneric},
  };
  signIn("dev-support-3");
  auto client = s_.client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    queue429(c.body);
    auto f = send("Помогите", client);
    ASSERT_TRUE(f.failed());
    try {
      std::rethrow_exception(f.error());
    } catch (const SupportRateLimitException& e) {
      EXPECT_EQ(e.userMessage(now), c.expected);
    } catch (const std::exception& e) {
      // Records the wrong type and goes on to the next row, whereas the ASSERT above would end the
      // whole test.
      ADD_FAILURE() << "not the rate-limit error: " << e.what();
    }
  }
}

TEST_F(SupportRepositoryTest, OtherFailuresPassThrough) {
  struct Case {
    const char* name;
    Json fault;  // empty: no fault
    bool refused;
    std::string expected;  // uiErrorMessageFromError, or "" for success
    bool stalled = false;
  };
  const Case cases[] = {
      {"connection refused", nullptr, true, kNoConnection},
      {"500",
       {{"kind", "status"}, {"status", 500}},
       false,
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"401 with the backend's code",
       {{"kind", "error"}, {"code", "UNAUTHORIZED"}},
       false,
       "Нужно снова войти в приложение. (#1003)"},
      {"no TLS handshake within the connect timeout",
       {{"kind", "tls_stall"}},
       false,
       kNoConnection,
       true},
      {"malformed JSON with 201",
       {{"kind", "malformed_json"}, {"status", 201}},
       false,
       "Что-то пошло не так. Попробуйте еще раз. (#1000)"},
      {"201 labelled as HTML", {{"kind", "wrong_content_type"}, {"status", 201}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the row with no queued fault, so a reply arranged for one row can't answer another.
    s_.server.ClearFaults();
    // Each row is the first request of its own account, so the limit never hits.
    signIn(std::string("dev-support-4-") + c.name);
    // The table leaves the path out, and it is added here to a copy because the rows are const.
    if (!c.fault.is_null()) {
      Json fault = c.fault;
      fault["path"] = "/api/support/requests";
      s_.server.QueueFault(fault);
    }
    // The stalled row gets a client with a limit of 300 ms, so the missing handshake ends the
    // request quickly.
    auto f = send("Текст", c.refused   ? s_.refusedClient()
                           : c.stalled ? s_.client({}, async::Duration(300))
                                       : s_.client());
    // A 201 labelled as HTML still counts as sent, while the row with malformed JSON fails despite
    // its 201.
    if (c.expected.empty()) {
      EXPECT_FALSE(f.failed());
      continue;
    }
    ASSERT_TRUE(f.failed());
    EXPECT_THROW(std::rethrow_exception(f.error()), HttpError);
    EXPECT_EQ(uiErrorMessageFromError(f.error()), c.expected);
  }
}

}  // namespace
}  // namespace corvanta
