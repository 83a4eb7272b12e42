#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/core/state_notifier.h"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace corvanta::engine {
class BinaryMessenger;
}

namespace corvanta {

class AppTheme;
class MessageBarModel;
class ProviderContainer;
class RouterHost;

// The root of the UI: the title, the light theme with Manrope for all text,
// the en-US locale and the route table from routerProvider, drawn by
// MyApp.qml inside the engine's window. A new route table from the provider
// goes straight to the router host, which makes each page with its
// controller (screen_controllers.h); controllers reach the shared services
// and the channels through their ScreenContext, never through QML.
class MyApp : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Corvanta";

  MyApp(std::shared_ptr<ProviderContainer> providers, QQmlEngine* engine, QQuickWindow* window,
        engine::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
  ~MyApp() override;

  // Builds the QML root in the window. False (with errorString) when the QML
  // could not be created.
  bool start();
  QString errorString() const { return error_; }

  AppTheme* theme() const { return theme_; }
  RouterHost* router() const { return router_; }
  MessageBarModel* messageBar() const { return message_bar_; }
  QQuickItem* rootItem() const { return root_; }

  // Registers the bundled Manrope faces with Qt's font database (once).
  static void loadFonts();

 private:
  std::shared_ptr<ProviderContainer> providers_;
  QQmlEngine* engine_;
  QQuickWindow* window_;
  engine::BinaryMessenger* messenger_;
  AppTheme* theme_;
  RouterHost* router_;
  MessageBarModel* message_bar_;
  QQuickItem* root_ = nullptr;
  QString error_;
  Subscription router_subscription_;
};

}  // namespace corvanta
