#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/core/state_notifier.h"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace corvanta {

class AppTheme;
class ProviderContainer;
class RouterHost;

// The root of the UI: the title, the light theme with Manrope for all text,
// the en-US locale and the route table from routerProvider, drawn by
// MyApp.qml inside the engine's window. A new route table from the provider
// goes straight to the router host.
class MyApp : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Corvanta";

  MyApp(std::shared_ptr<ProviderContainer> providers, QQmlEngine* engine, QQuickWindow* window,
        QObject* parent = nullptr);
  ~MyApp() override;

  // Builds the QML root in the window. False (with errorString) when the QML
  // could not be created.
  bool start();
  QString errorString() const { return error_; }

  AppTheme* theme() const { return theme_; }
  RouterHost* router() const { return router_; }
  QQuickItem* rootItem() const { return root_; }

  // Registers the bundled Manrope faces with Qt's font database (once).
  static void loadFonts();

 private:
  std::shared_ptr<ProviderContainer> providers_;
  QQmlEngine* engine_;
  QQuickWindow* window_;
  AppTheme* theme_;
  RouterHost* router_;
  QQuickItem* root_ = nullptr;
  QString error_;
  Subscription router_subscription_;
};

}  // namespace corvanta
