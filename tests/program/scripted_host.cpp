// The Linux program with the fake tunnel in place of the real one and a
// script that works its window from inside, the way a user's clicks and keys
// would (synthesised input on the window, never calls into the app): first
// start, consent, home, connect, a support request, the account deleted, the
// return to the start-up screen and a new session on the home screen.
//
// It writes what it saw to the file named by CORVANTA_SCRIPT_RESULT, one
// "key=value" per line, and exits 0 when every step passed, 3 when one did
// not (the line "failed=<step>: <why>" says which).
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "corvanta/engine/qt_view_controller.h"
#include "corvanta/host/host_plugins.h"
#include "fake_tunnel_plugin.h"
#include "run_linux_host.h"
#include "script_names.h"

namespace {

using namespace corvanta;
namespace names = corvanta::testing::script_names;

// Steps run one after another; each waits (polling every 50 ms) until its
// condition holds, then acts, within its own time limit.
struct Step {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> act;
  int timeout_ms = 15000;
};

class Script : public QObject {
 public:
  Script(QQuickWindow* window, QString result_path)
      : QObject(window), window_(window), result_path_(std::move(result_path)) {
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &Script::Tick);
    Build();
    timer_.start();
    elapsed_.start();
  }

 private:
  // Through the visual tree: the pages are the window's items, not
  // necessarily its QObject children.
  static QQuickItem* FindIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = FindIn(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* Find(const char* name) const {
    if (!window_) return nullptr;
    return FindIn(window_->contentItem(), QString::fromLatin1(name));
  }
  // Why an item is not shown and reachable, or empty when it is: visible
  // all the way up, enabled, sized and fully opaque.
  QString NotShown(const char* name) const {
    QQuickItem* item = Find(name);
    if (!item) return QStringLiteral("no item");
    if (!item->isVisible()) return QStringLiteral("hidden");
    if (!item->isEnabled()) return QStringLiteral("disabled");
    if (item->width() <= 0 || item->height() <= 0) return QStringLiteral("no size");
    for (QQuickItem* up = item; up; up = up->parentItem()) {
      if (up->opacity() < 0.99) return QStringLiteral("see-through (") + up->objectName() + ')';
    }
    return {};
  }
  bool Shown(const char* name) const {
    last_look_ = QString::fromLatin1(name) + ": " + NotShown(name);
    return NotShown(name).isEmpty();
  }
  QObject* Home() const {
    QQuickItem* page = Find(names::kHomeScreen);
    return page ? page->property("controller").value<QObject*>() : nullptr;
  }
  QVariant HomeValue(const char* property) const {
    QObject* home = Home();
    return home ? home->property(property) : QVariant();
  }
  void Click(const char* name) {
    QQuickItem* item = Find(name);
    if (!item) return Fail(std::string("no item ") + name);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_.data(), Qt::LeftButton, {}, centre.toPoint());
  }
  // Key presses with text, as a keyboard layout would give them, to the
  // window's focused item.
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(window_.data(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(window_.data(), &release);
    }
  }
  QString MessageBarText() const {
    QQuickItem* bar = Find(names::kMessageBar);
    return bar ? bar->property("text").toString() : QString();
  }

  void Build() {
    steps_.push_back({"consent card", [this] { return Shown(names::kAcceptConsent); },
                      [this] { Click(names::kAcceptConsent); }});
    steps_.push_back(
        {"home screen with its intro done",
         [this] { return Shown(names::kPowerButton) && HomeValue("introValue") == 1.0; },
         [this] { Click(names::kPowerButton); }});
    steps_.push_back({"connected", [this] { return HomeValue("connected").toBool(); },
                      [this] { Click(names::kSupportIcon); }});
    steps_.push_back(
        {"support page open",
         [this] { return HomeValue("menuValue").toDouble() >= 1.0 && Shown(names::kSupportField); },
         [this] {
           Click(names::kSupportField);
           Type(QStringLiteral("Не подключается из дома"));
         }});
    steps_.push_back({"send enabled", [this] { return HomeValue("supportMessageValid").toBool(); },
                      [this] { Click(names::kSupportSend); }});
    steps_.push_back({"support request sent",
                      [this] { return MessageBarText() == QStringLiteral("Сообщение отправлено"); },
                      [this] {
                        first_id_ = HomeValue("profileDeviceId").toString();
                        Record("first_device_id", first_id_);
                      }});
    // The sidebar goes back to its menu page, which fades in: click once it
    // is there.
    steps_.push_back({"menu page", [this] { return Shown(names::kProfileCard); },
                      [this] { Click(names::kProfileCard); }});
    steps_.push_back({"profile page", [this] { return Shown(names::kDeleteAccount); },
                      [this] { Click(names::kDeleteAccount); }});
    steps_.push_back({"deletion dialog", [this] { return Shown(names::kDeleteConfirm); },
                      [this] {
                        home_before_ = Home();
                        Click(names::kDeleteConfirm);
                      }});
    steps_.push_back(
        {"a new home screen with a new identifier",
         [this] {
           QObject* home = Home();
           if (home == nullptr || home == home_before_) return false;
           const QString id = home->property("profileDeviceId").toString();
           return !id.isEmpty() && id != first_id_;
         },
         [this] { Record("second_device_id", HomeValue("profileDeviceId").toString()); }, 30000});
  }

  void Tick() {
    // The consent card is shown once: a later start with the consent stored
    // goes straight to the loading view.
    if (step_ > 0 && Shown(names::kConsentCard)) return Fail("the consent card came back");
    if (step_ >= steps_.size()) return Finish(0);
    Step& step = steps_[step_];
    if (!step.ready()) {
      if (elapsed_.elapsed() > step.timeout_ms)
        Fail("timed out; last look " + last_look_.toStdString());
      return;
    }
    Record("passed", QString::fromStdString(step.name));
    step.act();
    ++step_;
    elapsed_.restart();
  }

  void Record(const char* key, const QString& value) {
    lines_ += QString::fromLatin1(key) + '=' + value + '\n';
  }
  void Fail(const std::string& why) {
    const std::string step = step_ < steps_.size() ? steps_[step_].name : "end";
    Record("failed", QString::fromStdString(step + ": " + why));
    Finish(3);
  }
  void Finish(int code) {
    if (finished_) return;
    finished_ = true;
    timer_.stop();
    QFile file(result_path_);
    if (file.open(QIODevice::WriteOnly)) file.write(lines_.toUtf8());
    QCoreApplication::exit(code);
  }

  QPointer<QQuickWindow> window_;
  QString result_path_;
  QTimer timer_;
  QElapsedTimer elapsed_;
  std::vector<Step> steps_;
  size_t step_ = 0;
  QString lines_;
  QString first_id_;
  mutable QString last_look_;
  QObject* home_before_ = nullptr;
  bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::array<host::PluginEntry, 4> plugins = host::kHostPlugins;
  for (host::PluginEntry& entry : plugins) {
    if (std::string(entry.name) == "wireguard_tunnel") {
      entry.register_with = testing::RegisterFakeTunnelPlugin;
    }
  }
  const QString result_path = qEnvironmentVariable("CORVANTA_SCRIPT_RESULT");
  host::LinuxHostHooks hooks;
  hooks.plugins = plugins;
  hooks.on_view = [result_path](engine::QtViewController& view) {
    if (view.valid()) new Script(view.window(), result_path);
  };
  return host::RunLinuxHost(argc, argv, hooks);
}
