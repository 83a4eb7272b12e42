#include <gtest/gtest.h>

#include <functional>

#include "app/core/platform/url_launcher_client.h"
#include "app/core/ui/error_messages.h"
#include "app/features/home/data/account_repository.h"
#include "app/features/home/data/telegram_link_repository.h"
#include "corvanta/channels/url_launcher.h"
#include "corvanta/engine/binary_messenger.h"
#include "fake_url_launcher.h"
#include "standin_session.h"

namespace corvanta {
namespace {

using Json = nlohmann::ordered_json;
using testing::waitFor;
namespace ul = channels::url_launcher;

const std::string kFallback = "Что-то пошло не так. Попробуйте еще раз. (#1000)";
const std::string kNoConnection =
    "Нет соединения с сервером. Проверьте интернет и попробуйте снова. (#1001)";
const std::string kOpenFailed(kOpenLinkFailedMessage);

using FakeLauncher = testing::FakeUrlLauncher;

class AccountLinkRepositoryTest : public ::testing::Test {
 protected:
  // Hands the same future back so the caller can judge it: a failed future is also ready and
  // passes here. One that is still pending records a test failure but does not stop the test.
  template <typename T>
  async::Future<T> wait(async::Future<T> f) {
    waitFor(f);
    EXPECT_TRUE(f.ready());
    return f;
  }

  // Declaration order matters: pipe_ points at the session's runner, and the launcher and client
  // each hold one end of pipe_. Destruction runs in reverse, so both ends go before the pipe and
  // the pipe before the runner.
  testing::StandinSession s_{"account_link_repository_test"};
  engine::MessengerPipe pipe_{&s_.runner};
  FakeLauncher launcher_{&pipe_.platform()};
  UrlLauncherClient client_{&pipe_.application()};
};

TEST_F(AccountLinkRepositoryTest, DeletionEndsTheSessionAndErasesTheAccount) {
  s_.signIn("dev-delete-1");
  // Read before the deletion, because the second sign-in below replaces the current id.
  const std::string before = s_.deviceId();
  auto deleted = wait(deleteAccount(s_.client()));
  ASSERT_FALSE(deleted.failed());
  auto sent = s_.requests("DELETE", "/api/me/account");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["body"].is_null() || sent[0]["body"] == "");

  // An ordinary request from the same session must now get a 401. An exception other than
  // HttpError would leave the try block uncaught and fail the test; the response is checked first
  // because an error without one has no status to read.
  auto me = wait(s_.client()->get("/api/me"));
  ASSERT_TRUE(me.failed());
  try {
    std::rethrow_exception(me.error());
  } catch (const HttpError& e) {
    ASSERT_TRUE(e.response());
    EXPECT_EQ(e.response()->statusCode, 401);
  }
  // A new session for the same machine is a new account.
  s_.signIn("dev-delete-1");
  EXPECT_NE(s_.deviceId(), before);
}

TEST_F(AccountLinkRepositoryTest, LinkTokenOpensTheBotAddress) {
  s_.signIn("dev-link-1");
  auto link = wait(generateDeviceLinkToken(s_.client()));
  ASSERT_FALSE(link.failed());
  EXPECT_FALSE(link.get().token().empty());
  // A backward search from position 0 can match only at the start, so this is a prefix test: 0 for
  // an https address, npos for anything else.
  EXPECT_EQ(link.get().botUrl().rfind("https://", 0), 0u) << link.get().botUrl();

  auto opened = wait(openExternalUri(client_, link.get().botUrl()));
  EXPECT_FALSE(opened.failed());
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{link.get().botUrl()});
}

TEST_F(AccountLinkRepositoryTest, EveryLinkFaultEndsInItsCodedText) {
  // Status 200 keeps the HTTP exchange itself successful, so these rows fail on the content of the
  // body alone.
  auto answer = [](Json body) {
    return Json{{"kind", "status"}, {"status", 200}, {"body", std::move(body)}};
  };
  struct Case {
    const char* name;
    Json fault;
    std::string expected;  // uiErrorMessageFromError with the default fallback
    bool refused = false;
    bool stalled = false;
  };
  const Case cases[] = {
      {"no TLS handshake within the connect timeout",
       {{"kind", "tls_stall"}},
       kNoConnection,
       false,
       true},
      {"connection refused", nullptr, kNoConnection, true},
      {"503",
       {{"kind", "status"}, {"status", 503}},
       "Сервис временно недоступен. Попробуйте позже. (#1002)"},
      {"malformed JSON", {{"kind", "malformed_json"}}, kFallback},
      {"no body", {{"kind", "empty_body"}}, std::string(kLinkEmptyAnswerMessage)},
      {"without token", answer({{"bot_url", "https://t.me/bot"}}), kFallback},
      {"token not a text", answer({{"token", 5}, {"bot_url", "https://t.me/bot"}}), kFallback},
      {"without bot_url", answer({{"token", "t"}}), kFallback},
      {"bot_url null", answer({{"token", "t"}, {"bot_url", nullptr}}), kFallback},
      {"an array", answer(Json::array({"t"})), kFallback},
  };
  s_.signIn("dev-link-faults");
  auto shared = s_.client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one server, and a fault the previous row left unused would answer this row's
    // request.
    s_.server.ClearFaults();
    if (!c.fault.is_null()) {
      Json fault = c.fault;
      fault["path"] = "/api/device/generate-link-token";
      s_.server.QueueFault(fault);
    }
    // The refused row has a null fault and needs a client that cannot connect; the stalled row
    // needs a short connect timeout to end soon. Other rows reuse one client.
    auto http = c.refused   ? s_.refusedClient()
                : c.stalled ? s_.client({}, async::Duration(300))
                            : shared;
    auto f = wait(generateDeviceLinkToken(http));
    ASSERT_TRUE(f.failed());
    EXPECT_EQ(uiErrorMessageFromError(f.error()), c.expected);
  }
  // The link text differs from the other requests' empty-answer text.
  EXPECT_NE(kLinkEmptyAnswerMessage, kEmptyAnswerMessage);
}

TEST_F(AccountLinkRepositoryTest, OnlyWebAddressesReachTheLauncher) {
  struct Case {
    const char* address;
    bool opens;
  };
  const Case cases[] = {
      {"https://t.me/corvanta_bot?start=abc", true},
      {"HTTP://example.com/path", true},
      {"http://127.0.0.1:8443/bot/start?token=x", true},
      {"ftp://example.com/file", false},
      {"tg://resolve?domain=corvanta_bot", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"mailto:support@example.com", false},
      {"https://", false},
      {"/bot/start?token=x", false},
      {"not an address", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    launcher_.opened.clear();
    auto f = wait(openExternalUri(client_, c.address));
    EXPECT_EQ(f.failed(), !c.opens);
    if (f.failed()) {
      EXPECT_EQ(uiErrorMessageFromError(f.error()), kOpenFailed);
      // A rejected address must be stopped before the launcher, not just reported as failed.
      EXPECT_TRUE(launcher_.opened.empty());
    } else {
      EXPECT_EQ(launcher_.opened.size(), 1u);
    }
  }

  // The system's refusal and a failing plug-in read the same to the user.
  launcher_.answer = false;
  auto refused = wait(openExternalUri(client_, "https://t.me/bot"));
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(uiErrorMessageFromError(refused.error()), kOpenFailed);
  // Accepting again leaves the error code as the sole cause of the next failure.
  launcher_.answer = true;
  launcher_.errorCode = std::string(ul::kErrorUnsupportedUrl);
  auto failed = wait(openExternalUri(client_, "https://t.me/bot"));
  ASSERT_TRUE(failed.failed());
  EXPECT_EQ(uiErrorMessageFromError(failed.error()), kOpenFailed);
}

}  // namespace
}  // namespace corvanta
