#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "app/core/router/app_router.h"
#include "app/core/router/screen_controller.h"

namespace corvanta {

// The route table as QML sees it: the page to draw and how to bring it in.
// The current table is replaced whenever the authentication state changes;
// the table then starts again from "/", and a page whose location stays the
// same is kept as it is (with its state). QML only draws what this says.
class RouterHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by MyApp")
  Q_PROPERTY(QString location READ location NOTIFY navigated)
  Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY navigated)
  Q_PROPERTY(bool errorPage READ errorPage NOTIFY navigated)
  Q_PROPERTY(QString errorText READ errorText CONSTANT)
  // The incoming page's forward transition and the outgoing page's reverse
  // one, for the navigation that just happened.
  Q_PROPERTY(int enterDuration READ enterDuration NOTIFY navigated)
  Q_PROPERTY(QString enterEasing READ enterEasing NOTIFY navigated)
  Q_PROPERTY(int exitDuration READ exitDuration NOTIFY navigated)
  Q_PROPERTY(QString exitEasing READ exitEasing NOTIFY navigated)

 public:
  explicit RouterHost(QObject* parent = nullptr);

  void setRouter(std::shared_ptr<const AppRouter> router);
  const std::shared_ptr<const AppRouter>& router() const { return router_; }
  // The controller factories the routes name, and what they make
  // controllers from.
  void setScreens(ScreenControllerFactories factories, ScreenContext context);

  // Makes the current route's page inside parent with the given initial
  // properties: first its controller, handed in as the page's required
  // property "controller" and then parented to the page, so the two go
  // together. Null when either cannot be made (the reason goes to the
  // console); the view then shows the error page.
  Q_INVOKABLE QQuickItem* createPage(QQuickItem* parent, const QVariantMap& properties);

  Q_INVOKABLE void go(const QString& location);

  QString location() const { return QString::fromStdString(location_); }
  QUrl pageUrl() const;
  bool errorPage() const { return !route_.has_value() && !location_.empty(); }
  QString errorText() const { return QString::fromUtf8(AppRouter::kErrorText); }
  int enterDuration() const { return enter_ms_; }
  QString enterEasing() const { return enter_easing_; }
  int exitDuration() const { return exit_ms_; }
  QString exitEasing() const { return exit_easing_; }

 signals:
  void navigated();

 private:
  void show(const RouteResolution& next);

  std::shared_ptr<const AppRouter> router_;
  ScreenControllerFactories factories_;
  ScreenContext context_;
  std::string location_;
  std::optional<RouteSpec> route_;
  int enter_ms_ = 0;
  QString enter_easing_ = QStringLiteral("Linear");
  int exit_ms_ = 0;
  QString exit_easing_ = QStringLiteral("Linear");
};

}  // namespace corvanta
