// The home screen's sidebar operations against the service stand-in over real
// TLS on loopback, with a scripted URL launcher channel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/providers.h"
#include "app/features/home/presentation/home_screen_controller.h"
#include "fake_url_launcher.h"
#include "standin_session.h"

namespace corvanta {
namespace {

using Json = nlohmann::ordered_json;
using Route = HomeScreenController::SidebarRoute;
using Result = HomeScreenController::DialogResult;

// Pumps this thread's Qt event loop, in slices of up to 20 ms, until the condition holds or the
// limit passes. The condition runs many times and once more at the end, so it must have no side
// effects, and a change made in the last pass still counts.
bool waitUntil(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}
// Lets replies that are already on their way arrive.
void settle() {
  // The condition never holds, so this takes the full 300 ms. A check that nothing was sent covers
  // only what arrives in that time.
  waitUntil([] { return false; }, 300);
}

class HomeSidebarActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller loads the profile as soon as it is built, so the preferences and the
    // signed-in session have to be in place before that.
    providers_->overridePreferences(s_.preferences);
    s_.signIn("dev-home-sidebar");
    ScreenContext context{providers_, &pipe_.application(),
                          [this](const std::string& location) { navigated_.push_back(location); }};
    controller_ = std::make_unique<HomeScreenController>(std::move(context));
    // The opening steps (the profile load) finish first.
    settle();
    // Drops what the opening steps sent, so that each test counts requests from zero.
    s_.server.ClearRequests();
  }

  size_t count(const std::string& method, const std::string& path) const {
    return s_.requests(method, path).size();
  }
  // Also true when nothing has started. Waiting on it straight after a call works only if that
  // call raises its flag before returning, and it needs a live controller_.
  bool idle() const {
    return !controller_->supportSending() && !controller_->deletingAccount() &&
           !controller_->telegramOpening();
  }
  // Gives the id that closeDialog and openUpdate take, from the first dialog of that kind, or
  // nullopt if there is none.
  std::optional<int> dialogOfKind(const QString& kind) const {
    for (const QVariant& item : controller_->dialogs()) {
      const QVariantMap entry = item.toMap();
      if (entry.value("kind").toString() == kind) return entry.value("id").toInt();
    }
    return std::nullopt;
  }

  // Members are built in this order and destroyed in reverse: the pipe needs the session's runner
  // and the launcher needs the pipe. The controller comes last, so it goes first, while everything
  // it uses still exists.
  testing::StandinSession s_{"home_sidebar_actions_test"};
  engine::MessengerPipe pipe_{&s_.runner};
  testing::FakeUrlLauncher launcher_{&pipe_.platform()};
  std::shared_ptr<ProviderContainer> providers_ =
      std::make_shared<ProviderContainer>([this](std::shared_ptr<TokenStorage> tokens) {
        HttpClientOptions options;
        options.baseUrl = s_.server.base_url();
        options.extraCaFiles.push_back(s_.server.ca_path());
        return createHttpClient(std::move(tokens), options);
      });
  std::vector<std::string> navigated_;
  std::unique_ptr<HomeScreenController> controller_;
};

TEST_F(HomeSidebarActionsTest, SupportButtonFollowsTheTextRule) {
  // The limit applies after trimming and counts UTF-16 units, not bytes. The last text has 2003
  // units, 2000 once trimmed, and passes although those letters take 4000 bytes in UTF-8.
  const struct {
    QString text;
    bool valid;
  } cases[] = {
      {"", false},
      {" \n\t ", false},
      {QString(2000, 'x'), true},
      {QString(2001, 'x'), false},
      {"  " + QString(2000, u'ы') + "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    controller_->setSupportMessage(c.text);
    EXPECT_EQ(controller_->supportMessageValid(), c.valid);
  }
  // An invalid text is never sent.
  controller_->setSupportMessage(" ");
  controller_->submitSupportMessage();
  EXPECT_FALSE(controller_->supportSending());
}

TEST_F(HomeSidebarActionsTest, DoubleTapSendsOnceAndClearsTheField) {
  controller_->setSupportMessage("  Не работает  ");
  controller_->submitSupportMessage();
  EXPECT_TRUE(controller_->supportSending());
  // No events run between the two calls, so this one meets the flag the first has just raised.
  controller_->submitSupportMessage();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  // Idle alone would not reveal a late duplicate, so a second request gets time to arrive before
  // the count.
  settle();
  auto sent = s_.requests("POST", "/api/support/requests");
  ASSERT_EQ(sent.size(), 1u);
  // Searches the raw JSON text, hence the escaped newlines. The message has lost its outer spaces
  // and follows a blank line after some leading text.
  EXPECT_NE(sent[0]["body"].get<std::string>().find(
                "\\n\\nНе работает\",\"source\":\"app\",\"device_id\":\"" + s_.deviceId() + "\""),
            std::string::npos)
      << sent[0]["body"];
  EXPECT_TRUE(controller_->supportMessage().isEmpty());
  EXPECT_EQ(controller_->sidebarRoute(), Route::Menu);

  // The next one is over the day's limit: the text stays for another try.
  controller_->setSupportMessage("Еще раз");
  controller_->submitSupportMessage();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(controller_->supportMessage(), "Еще раз");
  // Counts both attempts: the accepted one and the refused one, which did reach the service.
  EXPECT_EQ(count("POST", "/api/support/requests"), 2u);
}

TEST_F(HomeSidebarActionsTest, SendWithoutAProfileFetchesItFirstAndAFailureSendsNothing) {
  // A fresh page whose profile load failed knows no identifier.
  s_.server.QueueFault({{"path", "/api/me"}, {"kind", "status"}, {"status", 500}, {"count", 2}});
  // Assignment alone would build the new controller before destroying the old one, leaving two
  // pages alive at once.
  controller_.reset();
  controller_ = std::make_unique<HomeScreenController>(
      ScreenContext{providers_, &pipe_.application(), [](const std::string&) {}});
  settle();
  controller_->setSupportMessage("Помогите");
  controller_->submitSupportMessage();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(count("POST", "/api/support/requests"), 0u);
  // The kept text is also what the second submit below sends, as it is not set again.
  EXPECT_EQ(controller_->supportMessage(), "Помогите");

  // Once the profile answers, the send goes out with its identifier.
  s_.server.ClearFaults();
  s_.server.ClearRequests();
  controller_->submitSupportMessage();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  auto sent = s_.requests("POST", "/api/support/requests");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GE(count("GET", "/api/me"), 1u);
  EXPECT_EQ(controller_->profileDeviceId().toStdString(), s_.deviceId());
}

TEST_F(HomeSidebarActionsTest, DeletionAsksFirstAndThe401ReloadReturnsToSplash) {
  // "Отмена" and a tap beside the dialog send nothing.
  for (Result answer : {Result::No, Result::Dismissed}) {
    controller_->confirmDeleteAccount();
    auto id = dialogOfKind("deleteAccount");
    ASSERT_TRUE(id);
    controller_->closeDialog(*id, answer);
    settle();
    EXPECT_EQ(count("DELETE", "/api/me/account"), 0u);
    EXPECT_FALSE(controller_->deletingAccount());
  }
  controller_->confirmDeleteAccount();
  auto id = dialogOfKind("deleteAccount");
  ASSERT_TRUE(id);
  controller_->closeDialog(*id, Result::Yes);
  // closeDialog need not start the deletion before it returns, so events are pumped until the flag
  // shows.
  ASSERT_TRUE(waitUntil([&] { return controller_->deletingAccount(); }));
  // A second tap while it runs does nothing.
  controller_->confirmDeleteAccount();
  EXPECT_FALSE(dialogOfKind("deleteAccount"));
  ASSERT_TRUE(waitUntil([&] { return !navigated_.empty(); }));
  EXPECT_EQ(navigated_.back(), "/splash");
  // Navigation may come before the flag drops, so the two are awaited separately.
  ASSERT_TRUE(waitUntil([&] { return !controller_->deletingAccount(); }));
  EXPECT_EQ(count("DELETE", "/api/me/account"), 1u);
  auto token = s_.tokens->getToken();
  testing::waitFor(token);
  // A missing token and an empty one both count as signed out.
  EXPECT_FALSE(token.get().has_value() && !token.get()->empty());
  EXPECT_FALSE(providers_->authState()->state().isAuthenticated);
}

TEST_F(HomeSidebarActionsTest, FailedDeletionKeepsTheAccountAndEnablesTheLinkAgain) {
  // Closed before the service acts (a status fault would answer after it).
  s_.server.QueueFault({{"path", "/api/me/account"}, {"kind", "close"}});
  auto deleting = controller_->deleteAccount();
  EXPECT_TRUE(controller_->deletingAccount());
  // The second call must add no request, yet its future still has to finish, or the wait on it
  // below would not end.
  auto again = controller_->deleteAccount();
  testing::waitFor(deleting);
  testing::waitFor(again);
  EXPECT_FALSE(controller_->deletingAccount());
  EXPECT_EQ(count("DELETE", "/api/me/account"), 1u);
  EXPECT_TRUE(navigated_.empty());
  EXPECT_FALSE(s_.deviceId().empty());
}

TEST_F(HomeSidebarActionsTest, TelegramLinkOpensOnceAndOnlyWebAddresses) {
  controller_->openTelegramBot();
  controller_->openTelegramBot();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(count("POST", "/api/device/generate-link-token"), 1u);
  ASSERT_EQ(launcher_.opened.size(), 1u);
  EXPECT_NE(launcher_.opened[0].find("/bot/start?token="), std::string::npos);

  // Builds a fault that is an ordinary 200 answer with a chosen body, so a refusal can come only
  // from the content.
  auto answer = [](Json body) {
    return Json{{"path", "/api/device/generate-link-token"},
                {"kind", "status"},
                {"status", 200},
                {"body", std::move(body)}};
  };
  const struct {
    const char* name;
    Json fault;
  } refused[] = {
      {"without token", answer({{"bot_url", "https://t.me/bot"}})},
      {"not a web address", answer({{"token", "t"}, {"bot_url", "tg://resolve?domain=bot"}})},
      {"not an address", answer({{"token", "t"}, {"bot_url", "https://exa mple.com"}})},
      {"no body", {{"path", "/api/device/generate-link-token"}, {"kind", "empty_body"}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    launcher_.opened.clear();
    s_.server.QueueFault(c.fault);
    controller_->openTelegramBot();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_TRUE(launcher_.opened.empty());
  }
}

TEST_F(HomeSidebarActionsTest, OperationsOutliveTheirPage) {
  controller_->setSupportMessage("Уже ушел");
  controller_->submitSupportMessage();
  controller_->openTelegramBot();
  controller_.reset();
  // idle() cannot be used here because the controller is gone, so the wait watches the service and
  // the launcher instead.
  ASSERT_TRUE(waitUntil(
      [&] { return count("POST", "/api/support/requests") == 1 && launcher_.opened.size() == 1; }));

  controller_ = std::make_unique<HomeScreenController>(
      ScreenContext{providers_, &pipe_.application(),
                    [this](const std::string& location) { navigated_.push_back(location); }});
  settle();
  auto deleting = controller_->deleteAccount();
  controller_.reset();
  testing::waitFor(deleting);
  EXPECT_FALSE(deleting.failed());
  EXPECT_EQ(count("DELETE", "/api/me/account"), 1u);
  // The deletion succeeded, but a destroyed page must no longer navigate.
  EXPECT_TRUE(navigated_.empty());
}

TEST_F(HomeSidebarActionsTest, UpdateButtonOpensTheNoticeAddressAndKeepsTheDialog) {
  const struct {
    const char* url;
    bool opens;
  } cases[] = {{"https://example.invalid/update", true}, {"ftp://example.invalid/update", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Set before the page is built, since the update dialog appears from its opening steps.
    s_.server.SetNotices({{"app_update",
                           {{"required", false},
                            {"recommended", true},
                            {"update_url", c.url},
                            {"message", std::string("Есть новая версия ") + c.url}}}});
    launcher_.opened.clear();
    controller_ = std::make_unique<HomeScreenController>(
        ScreenContext{providers_, &pipe_.application(), [](const std::string&) {}});
    ASSERT_TRUE(waitUntil([&] { return dialogOfKind("update").has_value(); }));
    controller_->openUpdate(*dialogOfKind("update"));
    // The refused address gives no event to wait for, so both cases get the same fixed time.
    settle();
    EXPECT_EQ(launcher_.opened,
              c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_TRUE(dialogOfKind("update"));
  }
}

}  // namespace
}  // namespace corvanta
