#include "app/core/router/router_host.h"

namespace corvanta {

RouterHost::RouterHost(QObject* parent) : QObject(parent) {}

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
  exit_ms_ = route_ ? route_->transition.reverseMs : 0;
  exit_easing_ = QString::fromStdString(route_ ? route_->transition.reverseEasing : "Linear");
  enter_ms_ = next.route ? next.route->transition.forwardMs : 0;
  enter_easing_ =
      QString::fromStdString(next.route ? next.route->transition.forwardEasing : "Linear");
  location_ = next.location;
  route_ = next.route;
  emit navigated();
}

}  // namespace corvanta
