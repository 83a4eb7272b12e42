/*
 * Turns the route table's answers into pages for QML. A new table or a call to go() is resolved to
 * a location and passed to show(), which records the route and its transition and emits
 * navigated(); createPage() then builds the page for whatever route is current.
 */
#include "app/core/router/router_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

namespace corvanta {

RouterHost::RouterHost(QObject* parent) : QObject(parent) {}

void RouterHost::setScreens(ScreenControllerFactories factories, ScreenContext context) {
  factories_ = std::move(factories);
  context_ = std::move(context);
}

QQuickItem* RouterHost::createPage(QQuickItem* parent, const QVariantMap& properties) {
  QQmlEngine* engine = qmlEngine(parent);
  if (!route_ || !engine) return nullptr;
  const QString url = QString::fromStdString(route_->pageUrl);
  QVariantMap initial = properties;
  std::unique_ptr<ScreenController> controller;
  if (!route_->controller.empty()) {
    auto factory = factories_.find(route_->controller);
    if (factory != factories_.end()) controller.reset(factory->second(context_));
    // Catches both an unknown name and a factory that returned null.
    if (!controller) {
      qCritical("page %s: no controller factory \"%s\"", qPrintable(url),
                route_->controller.c_str());
      return nullptr;
    }
    initial.insert(QStringLiteral("controller"), QVariant::fromValue(controller.get()));
  }
  QQmlComponent component(engine, QUrl(url));
  QObject* object = component.isReady()
                        ? component.createWithInitialProperties(initial, qmlContext(parent))
                        : nullptr;
  auto* page = qobject_cast<QQuickItem*>(object);
  // Null when creation failed or the root is not a QQuickItem; in the second case the object is
  // deleted here. The controller goes with its unique_ptr.
  if (!page) {
    qCritical("page %s: %s", qPrintable(url), qPrintable(component.errorString()));
    delete object;
    return nullptr;
  }
  // Owned by the view like any item it made itself; the controller by its page.
  page->setParent(parent);
  // The QObject parent governs lifetime, the parent item makes the page appear in the scene; both
  // are needed.
  page->setParentItem(parent);
  QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
  // Released only now, so every earlier return still deletes the controller.
  if (controller) controller.release()->setParent(page);
  return page;
}

void RouterHost::setRouter(std::shared_ptr<const AppRouter> router) {
  router_ = std::move(router);
  if (router_) show(router_->initial());
}

void RouterHost::go(const QString& location) {
  if (router_) show(router_->resolve(location.toStdString()));
}

QUrl RouterHost::pageUrl() const {
  return route_ ? QUrl(QString::fromStdString(route_->pageUrl)) : QUrl();
}

void RouterHost::show(const RouteResolution& next) {
  // Same location: the page and its state stay.
  if (next.location == location_) return;
  // Read before route_ is replaced below. From "/home" to "/splash" this gives 220 ms InCubic out
  // and 0 ms in.
  exit_ms_ = route_ ? route_->transition.reverseMs : 0;
  exit_easing_ = QString::fromStdString(route_ ? route_->transition.reverseEasing : "Linear");
  enter_ms_ = next.route ? next.route->transition.forwardMs : 0;
  enter_easing_ =
      QString::fromStdString(next.route ? next.route->transition.forwardEasing : "Linear");
  location_ = next.location;
  route_ = next.route;
  // Emitted last, so handlers read the new location, route and timings together.
  emit navigated();
}

}  // namespace corvanta
