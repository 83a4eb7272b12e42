#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/core/async/future.h"

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta {

class ProviderContainer;

// What a screen's controller is made from: the app's shared services, the
// messenger its channel clients talk through and the way to another route.
// All three outlive every screen.
struct ScreenContext {
  std::shared_ptr<ProviderContainer> providers;
  engine::BinaryMessenger* messenger = nullptr;
  // Goes to a location through the current route table (redirects apply);
  // empty where no router draws the pages.
  std::function<void(const std::string& location)> navigate;
};

// The C++ side of one page: its state as properties with NOTIFY signals and
// its actions as Q_INVOKABLE methods; the page only draws and forwards. The
// router view makes one with each page, hands it in as the page's required
// property "controller" and parents it to the page, so it dies with the page.
//
// A coroutine of a controller takes liveness() before its first co_await and
// checks it after every one: once the page is gone it reads false, and the
// coroutine finishes against the services without touching the screen.
class ScreenController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the router with its page")

 public:
  explicit ScreenController(ScreenContext context, QObject* parent = nullptr);
  ~ScreenController() override;

  async::LivenessGuard liveness() const { return alive_.guard(); }

 protected:
  const ScreenContext& context() const { return context_; }

 private:
  ScreenContext context_;
  async::Liveness alive_;
};

// Makes a page's controller, unparented; the router view parents it.
using ScreenControllerFactory = std::function<ScreenController*(const ScreenContext&)>;
// By the name a route gives (RouteSpec::controller).
using ScreenControllerFactories = std::map<std::string, ScreenControllerFactory>;

}  // namespace corvanta
