#include "app/app.h"

#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/core/providers.h"
#include "app/core/router/router_host.h"
#include "app/core/ui/app_theme.h"
#include "app/message_bar_model.h"
#include "app/screen_controllers.h"

namespace corvanta {

MyApp::MyApp(std::shared_ptr<ProviderContainer> providers, QQmlEngine* engine, QQuickWindow* window,
             engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent),
      providers_(std::move(providers)),
      engine_(engine),
      window_(window),
      messenger_(messenger),
      theme_(new AppTheme(QColor(0x3F, 0x51, 0xB5), this)),
      router_(new RouterHost(this)),
      message_bar_(new MessageBarModel(providers_->messageBar(), this)) {}

MyApp::~MyApp() {
  // The QML root refers to the theme and router: it goes first.
  delete root_;
}

void MyApp::loadFonts() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const QDir fonts(QStringLiteral(":/corvanta/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")})) {
    QFontDatabase::addApplicationFont(fonts.filePath(name));
  }
}

bool MyApp::start() {
  loadFonts();
  // The app's texts are Russian literals; the locale only shapes number and
  // date formatting, and is fixed.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  engine_->setUiLanguage(QStringLiteral("en-US"));
  window_->setTitle(QString::fromUtf8(kTitle));
  window_->setColor(theme_->background());

  // The app's QML modules live in the resources, under qrc:/<URI as a path>.
  registerQmlModules();
  engine_->addImportPath(QStringLiteral("qrc:/"));
  // A controller may ask to navigate while the app is being torn down; the
  // router may be gone by then.
  auto navigate = [router = QPointer<RouterHost>(router_)](const std::string& location) {
    if (router) router->go(QString::fromStdString(location));
  };
  router_->setScreens(screenControllerFactories(),
                      ScreenContext{providers_, messenger_, std::move(navigate)});

  router_subscription_ = providers_->listenRouter(
      [router = router_](std::shared_ptr<const AppRouter> table) { router->setRouter(table); });
  router_->setRouter(providers_->router());

  QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/Corvanta/App/MyApp.qml")));
  // Creating from a component that failed to load crashes inside Qt 6.4.
  if (component.isError()) {
    error_ = component.errorString();
    return false;
  }
  QObject* object = component.createWithInitialProperties(
      {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(theme_)},
       {QStringLiteral("router"), QVariant::fromValue<QObject*>(router_)},
       {QStringLiteral("messageBar"), QVariant::fromValue<QObject*>(message_bar_)}});
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    error_ = component.errorString();
    delete object;
    return false;
  }
  root_->setParentItem(window_->contentItem());
  return true;
}

}  // namespace corvanta
