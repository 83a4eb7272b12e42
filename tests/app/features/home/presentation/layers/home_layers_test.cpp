#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

#include "stepped_animation_driver.h"

void qml_register_types_Corvanta_Ui();
void qml_register_types_Corvanta_Features_Home();

namespace corvanta {
namespace {

using testing::SteppedAnimationDriver;

QVariantMap updateEntry(int id, bool required) {
  return {{"id", id},
          {"kind", "update"},
          {"required", required},
          {"message", "Вышла новая версия Corvanta с исправлениями подключения."},
          {"latestVersion", "1.8.0"},
          {"updateUrl", "https://localhost/download"}};
}
QVariantMap accessEntry(int id) {
  return {
      {"id", id},
      {"kind", "access"},
      {"title", "Доступ ограничен"},
      {"message", "Привяжите Telegram-бота, чтобы снять ограничение скорости и продлить доступ."},
      {"buttonLabel", "Открыть бота"}};
}
QVariantMap deletionEntry(int id) { return {{"id", id}, {"kind", "deleteAccount"}}; }

class HomeLayersTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "home_layers_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    qml_register_types_Corvanta_Ui();
    qml_register_types_Corvanta_Features_Home();
    const QDir fonts(QStringLiteral(CORVANTA_ASSETS_DIR "/fonts"));
    for (const QString& face : fonts.entryList({QStringLiteral("*.ttf")})) {
      QFontDatabase::addApplicationFont(fonts.filePath(face));
    }
  }
  void SetUp() override {
    driver_.install();
    engine_.addImportPath(QStringLiteral("qrc:/"));
    window_.resize(390, 844);
    QQmlComponent component(&engine_, QUrl::fromLocalFile(CORVANTA_LAYERS_HARNESS));
    const QString picture = QStringLiteral(CORVANTA_ASSETS_DIR "/winter_bg.png");
    root_.reset(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"picture", QUrl::fromLocalFile(picture)}})));
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    root_->setParentItem(window_.contentItem());
    window_.show();
    window_.requestActivate();
    sidebar_ = find(root_.get(), "sidebar");
    dialogs_ = find(root_.get(), "dialogLayer");
    ASSERT_TRUE(sidebar_ && dialogs_);
    settle();
  }
  void TearDown() override {
    root_.reset();
    driver_.uninstall();
  }

  // Qt starts a new animation from queued calls, two deep; only then do the
  // steps count for it. The animation timer never stops the driver here (the
  // window keeps a timer registered), so the driver is put back first: a
  // fresh one starts from 0 with the animations just started.
  void settle(int ms = 0) {
    if (ms > 0) {
      driver_.uninstall();
      driver_.install();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    driver_.step(ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Through the visual tree, so delegates and loaded items are found too.
  static QQuickItem* find(QQuickItem* from, const char* name) {
    if (!from) return nullptr;
    for (QQuickItem* child : from->childItems()) {
      if (child->objectName() == QLatin1String(name)) return child;
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* dialog(int id) const {
    return find(dialogs_, ("dialog" + std::to_string(id)).c_str());
  }
  QPointF center(QQuickItem* item) const {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  }
  void click(QPointF at) {
    QTest::mouseClick(&window_, Qt::LeftButton, {}, at.toPoint());
    settle();
  }
  void click(QQuickItem* item) {
    ASSERT_TRUE(item && item->isVisible());
    window_.grabWindow();  // positioners lay out on a frame; draw one first
    click(center(item));
  }
  void key(Qt::Key k) {
    QTest::keyClick(&window_, k);
    settle();
  }
  void openSidebar(int route) {
    sidebar_->setProperty("menuValue", 1.0);
    sidebar_->setProperty("sidebarRoute", route);
    settle(300);
  }
  void showDialogs(const QVariantList& entries) {
    dialogs_->setProperty("dialogs", entries);
    settle(450);
  }
  QString text(const char* name) const {
    QQuickItem* item = find(root_.get(), name);
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
  }
  void shot(const QString& name) {
    const QByteArray dir = qgetenv("CORVANTA_UI_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(dir));
    window_.grabWindow().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  SteppedAnimationDriver driver_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  QQuickItem* sidebar_ = nullptr;
  QQuickItem* dialogs_ = nullptr;
};

// The send button follows the screen's validity and the sending flag; the
// field passes every edit on whole, however long, and stays editable while
// a message is being sent.
TEST_F(HomeLayersTest, SendButtonFollowsValidityAndSending) {
  openSidebar(2);
  QSignalSpy submits(sidebar_, SIGNAL(submitSupportRequested()));
  QQuickItem* send = find(sidebar_, "supportSendButton");
  QQuickItem* input = find(sidebar_, "supportMessageInput");
  ASSERT_TRUE(send && input);
  const QString limit(2000, QChar(u'ж'));
  const struct {
    const char* what;
    QString text;
    // As the screen's validation reports it for that text.
    bool valid;
    bool sending;
    bool enabled;
    const char* label;
  } cases[] = {
      {"empty", "", false, false, false, "Отправить"},
      {"blank", "   \n\t ", false, false, false, "Отправить"},
      {"2000 code units", limit, true, false, true, "Отправить"},
      {"2001 code units", limit + u'ж', false, false, false, "Отправить"},
      {"one visible character", "  a  ", true, false, true, "Отправить"},
      {"sending", "Не подключается", true, true, false, "Отправляем..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sidebar_->setProperty("supportMessage", c.text);
    sidebar_->setProperty("supportMessageValid", c.valid);
    sidebar_->setProperty("supportSending", c.sending);
    settle(200);
    EXPECT_EQ(input->property("text").toString().size(), c.text.size());
    EXPECT_EQ(find(sidebar_, "supportPlaceholder")->isVisible(), c.text.isEmpty());
    EXPECT_EQ(send->property("interactive").toBool(), c.enabled);
    EXPECT_EQ(text("supportSendLabel"), QString::fromUtf8(c.label));
    submits.clear();
    click(send);
    EXPECT_EQ(submits.count(), c.enabled ? 1 : 0);
  }
}

// Typing reaches the screen as whole texts, also while sending; the field
// cuts nothing, so the screen alone decides what is too long.
TEST_F(HomeLayersTest, EveryEditReachesTheScreen) {
  openSidebar(2);
  QSignalSpy edits(sidebar_, SIGNAL(supportMessageEdited(QString)));
  QQuickItem* input = find(sidebar_, "supportMessageInput");
  ASSERT_TRUE(input);
  const QString longText(2001, QChar(u'a'));
  sidebar_->setProperty("supportMessage", longText);
  sidebar_->setProperty("supportSending", true);
  settle();
  EXPECT_EQ(edits.count(), 0);  // the screen's own text is not echoed back
  click(input);
  QTest::keyClick(&window_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&window_, 'b');
  QTest::keyClick(&window_, 'c');
  settle();
  ASSERT_EQ(edits.count(), 2);
  EXPECT_EQ(edits.at(1).at(0).toString(), longText + "bc");
}

// The pill shows "..." until the profile has loaded and copies only a real
// identifier; the deletion link ignores taps while a deletion runs.
TEST_F(HomeLayersTest, ProfilePageTapsOnlyWhatIsThere) {
  openSidebar(1);
  QSignalSpy copies(sidebar_, SIGNAL(copyUserIdRequested()));
  QSignalSpy deletions(sidebar_, SIGNAL(deleteAccountRequested()));
  const struct {
    const char* id;
    const char* shown;
    bool deleting;
    const char* link;
    int taps;
  } cases[] = {
      {"", "...", false, "Удалить аккаунт", 0},
      {"c0ffee-42", "c0ffee-42", false, "Удалить аккаунт", 1},
      {"c0ffee-42", "c0ffee-42", true, "Удаляем аккаунт", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    sidebar_->setProperty("profileDeviceId", QString::fromUtf8(c.id));
    sidebar_->setProperty("deletingAccount", c.deleting);
    settle();
    EXPECT_EQ(text("profileIdText"), QString::fromUtf8(c.shown));
    EXPECT_EQ(text("deleteAccountLabel"), QString::fromUtf8(c.link));
    copies.clear();
    deletions.clear();
    click(find(sidebar_, "profileIdPill"));
    click(find(sidebar_, "deleteAccountButton"));
    EXPECT_EQ(copies.count(), *c.id ? 1 : 0);
    EXPECT_EQ(deletions.count(), c.deleting ? 0 : 1);
  }
}

// The page follows the route with a 220 ms cross-fade; the cards open their
// pages; a tap right of the panel closes the menu; a closed panel takes no
// taps at all.
TEST_F(HomeLayersTest, PanelPagesAndClosing) {
  QSignalSpy closes(sidebar_, SIGNAL(closeMenuRequested()));
  QSignalSpy profile(sidebar_, SIGNAL(openProfileRequested()));
  QSignalSpy support(sidebar_, SIGNAL(openSupportRequested()));
  openSidebar(0);
  QQuickItem* panel = find(sidebar_, "sidebarPanel");
  QQuickItem* menu = find(sidebar_, "sidebarMenuPage");
  QQuickItem* profilePage = find(sidebar_, "sidebarProfilePage");
  ASSERT_TRUE(panel && menu && profilePage);
  EXPECT_DOUBLE_EQ(panel->width(), 351);  // 0.9 x 390
  EXPECT_DOUBLE_EQ(panel->x(), 0);
  click(find(sidebar_, "sidebarProfileCard"));
  click(find(sidebar_, "sidebarSupportCard"));
  EXPECT_EQ(profile.count(), 1);
  EXPECT_EQ(support.count(), 1);

  sidebar_->setProperty("sidebarRoute", 1);
  settle(110);
  // Halfway both show: the outgoing page eases in (1 - 0.5^3), the incoming
  // one eases out (1 - 0.5^3).
  EXPECT_TRUE(menu->isVisible() && profilePage->isVisible());
  EXPECT_NEAR(menu->opacity(), 0.875, 0.01);
  EXPECT_NEAR(profilePage->opacity(), 0.875, 0.01);
  settle(120);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_DOUBLE_EQ(profilePage->opacity(), 1);

  click(QPointF(370, 400));
  EXPECT_EQ(closes.count(), 1);
  sidebar_->setProperty("menuValue", 0.5);
  settle();
  EXPECT_LT(panel->x(), -351 * 0.5);  // ease-in: less than half in
  sidebar_->setProperty("menuValue", 0.0);
  settle();
  EXPECT_FALSE(panel->isVisible());
  sidebar_->setProperty("sidebarRoute", 0);
  settle(300);
  closes.clear();
  profile.clear();
  click(QPointF(100, 110));  // where the profile card is when open
  click(QPointF(370, 400));
  EXPECT_EQ(profile.count() + closes.count(), 0);
}

// The open panel keeps taps on its empty parts from the page below, yet a
// horizontal drag that starts on it (or on a card) still reaches the page's
// drag, which closes the menu; closed, it leaves every tap to the page.
TEST_F(HomeLayersTest, PanelBlocksTapsButNotThePageDrag) {
  QSignalSpy profile(sidebar_, SIGNAL(openProfileRequested()));
  openSidebar(0);
  click(QPointF(150, 500));
  EXPECT_EQ(root_->property("pageTaps").toInt(), 0);
  for (QPointF from : {QPointF(150, 500), QPointF(150, 110)}) {
    root_->setProperty("dragged", 0);
    QTest::mousePress(&window_, Qt::LeftButton, {}, from.toPoint());
    for (int dx = 10; dx <= 120; dx += 10) {
      QTest::mouseMove(&window_, (from - QPointF(dx, 0)).toPoint());
    }
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, (from - QPointF(120, 0)).toPoint());
    settle();
    EXPECT_LT(root_->property("dragged").toDouble(), -50) << from.y();
  }
  EXPECT_EQ(profile.count(), 0);  // a drag over a card is no tap

  sidebar_->setProperty("menuValue", 0.0);
  settle();
  click(QPointF(150, 500));
  EXPECT_EQ(root_->property("pageTaps").toInt(), 1);  // closed: the page has it
}

// An update notice and an access notice at once: the access notice is on
// top and takes the barrier and the keys; once it has gone, the required
// update under it refuses every way out but its update button.
TEST_F(HomeLayersTest, NoticesStackAndARequiredUpdateStays) {
  QSignalSpy closes(dialogs_, SIGNAL(closeRequested(int, int)));
  QSignalSpy updates(dialogs_, SIGNAL(updateRequested(int)));
  showDialogs({updateEntry(1, true), accessEntry(2)});
  QQuickItem* update = dialog(1);
  QQuickItem* access = dialog(2);
  ASSERT_TRUE(update && access);
  EXPECT_GT(dialogs_->childItems().indexOf(access), dialogs_->childItems().indexOf(update));
  click(QPointF(10, 10));
  key(Qt::Key_Escape);
  ASSERT_EQ(closes.count(), 2);
  for (const auto& call : closes) EXPECT_EQ(call, (QVariantList{2, -1}));
  closes.clear();
  click(find(access, "accessNoticeButton"));
  ASSERT_EQ(closes.count(), 1);
  EXPECT_EQ(closes.at(0), (QVariantList{2, 1}));

  closes.clear();
  dialogs_->setProperty("dialogs", QVariantList{updateEntry(1, true)});
  settle(180);
  EXPECT_GT(access->opacity(), 0);  // fading out, no longer taking taps
  EXPECT_FALSE(access->isEnabled());
  settle(200);
  EXPECT_FALSE(dialog(2));
  click(QPointF(10, 10));
  key(Qt::Key_Escape);
  key(Qt::Key_Back);
  EXPECT_EQ(closes.count(), 0);
  EXPECT_FALSE(find(update, "appUpdateLaterButton")->isVisible());
  EXPECT_EQ(text("appUpdateTitle"), QString("Нужно обновить приложение"));
  EXPECT_EQ(text("appUpdateBody"),
            QString("Вышла новая версия Corvanta с исправлениями подключения.\n\n"
                    "Актуальная версия: 1.8.0"));
  click(find(update, "appUpdateButton"));
  EXPECT_EQ(updates.count(), 1);
  EXPECT_EQ(closes.count(), 0);  // the dialog stays open
}

// A dialog is modal for drags too: the page's menu drag stays still.
TEST_F(HomeLayersTest, DialogsKeepDragsFromThePage) {
  showDialogs({deletionEntry(5)});
  for (QPointF from : {QPointF(200, 100), QPointF(200, 420)}) {  // barrier, card
    QTest::mousePress(&window_, Qt::LeftButton, {}, from.toPoint());
    for (int dx = 10; dx <= 120; dx += 10) {
      QTest::mouseMove(&window_, (from + QPointF(dx, 0)).toPoint());
    }
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, (from + QPointF(120, 0)).toPoint());
    settle();
    EXPECT_EQ(root_->property("dragged").toDouble(), 0) << from.y();
  }
}

// The keyboard stays inside the open dialog: Tab goes round its buttons
// (never to the sidebar's controls below) and Space presses the focused one.
TEST_F(HomeLayersTest, TabGoesRoundTheDialog) {
  openSidebar(0);
  QSignalSpy closes(dialogs_, SIGNAL(closeRequested(int, int)));
  showDialogs({deletionEntry(6)});
  const char* expected[] = {"deleteAccountConfirmButton", "deleteAccountCancelButton",
                            "deleteAccountConfirmButton"};
  for (const char* name : expected) {
    key(Qt::Key_Tab);
    QQuickItem* focused = window_.activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName().toStdString(), name);
  }
  key(Qt::Key_Backtab);
  EXPECT_EQ(window_.activeFocusItem()->objectName().toStdString(), "deleteAccountCancelButton");
  key(Qt::Key_Space);
  ASSERT_EQ(closes.count(), 1);
  EXPECT_EQ(closes.at(0), (QVariantList{6, 0}));
}

// Entries the layer cannot show are left out however often they come, and
// the rest still show and answer.
TEST_F(HomeLayersTest, MalformedEntriesAreLeftOut) {
  QSignalSpy closes(dialogs_, SIGNAL(closeRequested(int, int)));
  const QVariantList entries = {QVariantMap{{"id", 1}, {"kind", "survey"}},
                                QVariantMap{{"kind", "deleteAccount"}}, deletionEntry(3)};
  for (int round = 0; round < 2; ++round) showDialogs(entries);
  int modals = 0;
  for (QQuickItem* child : dialogs_->childItems()) modals += child->isVisible() ? 1 : 0;
  EXPECT_EQ(modals, 1);
  ASSERT_TRUE(dialog(3));
  key(Qt::Key_Escape);
  ASSERT_EQ(closes.count(), 1);
  EXPECT_EQ(closes.at(0), (QVariantList{3, -1}));
}

// A notice longer than the window scrolls inside its card, so a required
// update's only button can still be reached.
TEST_F(HomeLayersTest, ALongNoticeScrolls) {
  QVariantMap entry = updateEntry(4, true);
  entry["message"] = QString("Очень длинное описание изменений. ").repeated(120);
  showDialogs({entry});
  window_.grabWindow();  // lays the card's column out, as a frame would
  QQuickItem* frame = find(dialog(4), "dialogFrame");
  ASSERT_TRUE(frame);
  EXPECT_DOUBLE_EQ(frame->height(), 844 - 48);
  const double content = frame->property("contentHeight").toDouble();
  EXPECT_GT(content, frame->height());
  frame->setProperty("contentY", content - frame->height());
  settle();
  window_.grabWindow();
  QSignalSpy updates(dialogs_, SIGNAL(updateRequested(int)));
  click(find(dialog(4), "appUpdateButton"));
  EXPECT_EQ(updates.count(), 1);
}

// Every way out of the closable dialogs and the answer it gives.
TEST_F(HomeLayersTest, ClosableDialogsAnswerEachWayOut) {
  QSignalSpy closes(dialogs_, SIGNAL(closeRequested(int, int)));
  const struct {
    const char* what;
    QVariantMap entry;
    const char* control;  // nullptr: the barrier; Escape and back keys below
    Qt::Key key;
    int result;
  } cases[] = {
      {"delete: Удалить", deletionEntry(7), "deleteAccountConfirmButton", Qt::Key_unknown, 1},
      {"delete: Отмена", deletionEntry(7), "deleteAccountCancelButton", Qt::Key_unknown, 0},
      {"delete: barrier", deletionEntry(7), nullptr, Qt::Key_unknown, -1},
      {"delete: Escape", deletionEntry(7), nullptr, Qt::Key_Escape, -1},
      {"update: Позже", updateEntry(8, false), "appUpdateLaterButton", Qt::Key_unknown, 0},
      {"update: barrier", updateEntry(8, false), nullptr, Qt::Key_unknown, -1},
      {"update: back", updateEntry(8, false), nullptr, Qt::Key_Back, -1},
      {"access: barrier", accessEntry(9), nullptr, Qt::Key_unknown, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    showDialogs({c.entry});
    closes.clear();
    const int id = c.entry.value("id").toInt();
    if (c.control) {
      click(find(dialog(id), c.control));
    } else if (c.key != Qt::Key_unknown) {
      key(c.key);
    } else {
      click(QPointF(10, 834));
    }
    ASSERT_EQ(closes.count(), 1);
    EXPECT_EQ(closes.at(0), (QVariantList{id, c.result}));
    showDialogs({});
    EXPECT_FALSE(dialog(id));
  }
}

// The opening transition: faded and scaled down at first, then in place.
TEST_F(HomeLayersTest, DialogsFadeAndScaleIn) {
  dialogs_->setProperty("dialogs", QVariantList{deletionEntry(3)});
  settle(10);
  QQuickItem* frame = find(dialog(3), "dialogFrame");
  ASSERT_TRUE(frame);
  EXPECT_LT(frame->opacity(), 0.5);
  EXPECT_LT(frame->scale(), 0.99);
  settle(420);
  EXPECT_DOUBLE_EQ(frame->opacity(), 1);
  EXPECT_DOUBLE_EQ(frame->scale(), 1);
}

// Every sidebar page and every dialog in both themes, for docs/screens.
TEST_F(HomeLayersTest, Screens) {
  if (qEnvironmentVariableIsEmpty("CORVANTA_UI_SHOTS")) GTEST_SKIP() << "no CORVANTA_UI_SHOTS";
  sidebar_->setProperty("versionLabel", "v 1.7.1");
  sidebar_->setProperty("profileDeviceId", "8f3c2a71-5d4e-4b9a-a0c6-2e91f7d03b58");
  for (bool dark : {false, true}) {
    const QString theme = dark ? "dark" : "light";
    root_->setProperty("dark", dark);
    root_->setProperty("picture",
                       QUrl::fromLocalFile(QStringLiteral(CORVANTA_ASSETS_DIR) +
                                           (dark ? "/winter_dark_bg.png" : "/winter_bg.png")));
    const struct {
      const char* name;
      int route;
      const char* message;
    } pages[] = {
        {"menu", 0, ""},
        {"profile", 1, ""},
        {"support-empty", 2, ""},
        {"support", 2, "Не подключается после обновления."},
    };
    for (const auto& p : pages) {
      sidebar_->setProperty("supportMessage", QString::fromUtf8(p.message));
      sidebar_->setProperty("supportMessageValid", *p.message != 0);
      openSidebar(p.route);
      shot(QString("sidebar-%1-%2").arg(p.name, theme));
    }
    sidebar_->setProperty("menuValue", 0.0);
    settle(300);
    const struct {
      const char* name;
      QVariantList entries;
    } dialogs[] = {
        {"dialog-delete", {deletionEntry(1)}},
        {"dialog-access", {accessEntry(2)}},
        {"dialog-update", {updateEntry(3, false)}},
        {"dialog-update-required", {updateEntry(4, true)}},
    };
    for (const auto& d : dialogs) {
      showDialogs(d.entries);
      shot(QString("%1-%2").arg(d.name, theme));
      showDialogs({});
    }
  }
}

}  // namespace
}  // namespace corvanta
