/*
 * Builds the engine's parts around a QQuickWindow, starts the application module and takes
 * everything down in a fixed order. The module gets the application end of the messenger pipe,
 * while plug-ins and the host use the platform end. Host window messages go to the view lifecycle
 * and then to the plug-ins. A failed start leaves the object in place with valid_ false and error_
 * set.
 */
#include "corvanta/engine/qt_view_controller.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include "corvanta/engine/app_module_loader.h"
#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/qt_task_runner.h"
#include "corvanta/engine/view_lifecycle.h"

namespace corvanta::engine {

QtViewController::QtViewController(int width, int height, const EngineProject& project)
    : runner_(std::make_unique<QtTaskRunner>()),
      pipe_(std::make_unique<MessengerPipe>(runner_.get())),
      registry_(std::make_unique<PluginRegistry>(&pipe_->platform(), runner_.get())),
      window_(std::make_unique<QQuickWindow>()),
      qml_engine_(std::make_unique<QQmlEngine>()),
      lifecycle_(std::make_unique<ViewLifecycle>(window_.get())),
      app_root_(std::make_unique<QObject>()),
      loader_(std::make_unique<AppModuleLoader>()) {
  PrepareWindow(*window_);
  window_->resize(width, height);
  // The window is prepared and handed to the registry before the module starts, since the module
  // may use it at once.
  registry_->SetView(window_.get());
  QObject::connect(
      window_.get(), &QQuickWindow::frameSwapped, window_.get(),
      [this] {
        // One-shot; taken out first so the callback may set another.
        if (auto cb = std::exchange(next_frame_, nullptr)) cb();
      },
      Qt::QueuedConnection);
  valid_ = StartModule(project);
}

QtViewController::~QtViewController() {
  // The module's objects first: they hold channels on the messenger and
  // items in the window.
  app_root_.reset();
  // Before the window it follows.
  lifecycle_.reset();
  // Plug-ins may own channels that unregister from the messenger as they are destroyed, so they go
  // before the pipe. The runner goes last because the pipe was given a pointer to it.
  registry_.reset();
  qml_engine_.reset();
  window_.reset();
  pipe_.reset();
  runner_.reset();
}

void QtViewController::PrepareWindow(QQuickWindow& window) {
  QSurfaceFormat format = window.format();
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  window.setFormat(format);
  // This is a copy, like the format above, so changes count only once set back on the window. Both
  // must be set before the window is first shown.
  QQuickGraphicsConfiguration config = window.graphicsConfiguration();
  config.setDepthBufferFor2D(false);
  window.setGraphicsConfiguration(config);
}

bool QtViewController::StartModule(const EngineProject& project) {
  if (!loader_->Load(QString::fromStdString(project.app_module_path))) {
    error_ = loader_->error();
    return false;
  }
  // Lives only for the duration of the entry call, so the module must copy the fields it needs and
  // not keep the pointer.
  AppContext context;
  context.messenger = &pipe_->application();
  context.task_runner = runner_.get();
  context.window = window_.get();
  context.qml_engine = qml_engine_.get();
  context.root = app_root_.get();
  context.lifecycle = lifecycle_.get();
  context.arguments = project.entrypoint_arguments;
  int rc = loader_->entry()(&context);
  if (rc != 0) {
    error_ = QStringLiteral("application module failed to start (code %1)").arg(rc);
    return false;
  }
  return true;
}

void* QtViewController::view_window() const { return window_.get(); }

BinaryMessenger* QtViewController::messenger() { return &pipe_->platform(); }

PluginRegistrar* QtViewController::GetRegistrarForPlugin(const std::string& name) {
  return registry_->GetRegistrarForPlugin(name);
}

void QtViewController::ForceRedraw() { window_->update(); }

void QtViewController::ReloadSystemFonts() {
  // Qt re-reads the system font database itself; items re-lay out their text
  // on the font-change event.
  QEvent event(QEvent::ApplicationFontChange);
  // sendEvent delivers before it returns, so an event on the stack is enough.
  QCoreApplication::sendEvent(window_.get(), &event);
  window_->update();
}

void QtViewController::SetNextFrameCallback(std::function<void()> callback) {
  // Replaces a callback still waiting, which is then never called. The update requests a frame, as
  // an idle window may not draw one.
  next_frame_ = std::move(callback);
  window_->update();
}

std::optional<intptr_t> QtViewController::HandleTopLevelWindowProc(void* window, uint32_t message,
                                                                   uintptr_t wparam,
                                                                   intptr_t lparam) {
  // Comes first, so the lifecycle sees the message even when a plug-in consumes it.
  lifecycle_->HandleTopLevelMessage(message, wparam);
  return registry_->HandleTopLevelWindowProc(window, message, wparam, lparam);
}

double QtViewController::MonitorDpi(const QScreen* screen) {
  if (!screen) return 96.0;
  // A logical 96 with a pixel ratio of 1.5 gives 144, which Windows calls 150 %.
  return screen->logicalDotsPerInch() * screen->devicePixelRatio();
}

}  // namespace corvanta::engine
