#pragma once

#include <QString>
#include <memory>

#include "corvanta/engine/view_controller.h"

class QObject;
class QQmlEngine;
class QQuickWindow;
class QScreen;

namespace corvanta::engine {

class MessengerPipe;
class PluginRegistry;
class QtTaskRunner;
class AppModuleLoader;
class ViewLifecycle;

// The engine under Qt: a hidden QQuickWindow of the given logical size with
// its QQmlEngine, a messenger pipe between the platform side and the
// application module, and the module itself, loaded and started.
class QtViewController final : public ViewController {
 public:
  // Creates the window and starts the module named by project.app_module_path.
  QtViewController(int width, int height, const EngineProject& project);
  ~QtViewController() override;

  bool valid() const override { return valid_; }
  // Why the engine could not start; empty when valid.
  const QString& error() const { return error_; }

  void* view_window() const override;
  BinaryMessenger* messenger() override;
  PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override;
  void ForceRedraw() override;
  void ReloadSystemFonts() override;
  void SetNextFrameCallback(std::function<void()> callback) override;
  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam) override;

  QQuickWindow* window() const { return window_.get(); }
  QQmlEngine* qmlEngine() const { return qml_engine_.get(); }
  ViewLifecycle* lifecycle() const { return lifecycle_.get(); }

  // Sets a window up for flat content, before it is first shown: no depth
  // or stencil buffer, and the scene drawn back to front. The app's clips
  // are all axis-aligned rectangles, which need only the scissor. A
  // software rasteriser then neither clears nor tests a depth value for
  // each pixel of each frame.
  static void PrepareWindow(QQuickWindow& window);

  // Logical DPI of a monitor as Windows counts it (96 at 100 %).
  static double MonitorDpi(const QScreen* screen);

 private:
  bool StartModule(const EngineProject& project);

  std::unique_ptr<QtTaskRunner> runner_;
  std::unique_ptr<MessengerPipe> pipe_;
  std::unique_ptr<PluginRegistry> registry_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQmlEngine> qml_engine_;
  std::unique_ptr<ViewLifecycle> lifecycle_;
  std::unique_ptr<QObject> app_root_;
  std::unique_ptr<AppModuleLoader> loader_;
  std::function<void()> next_frame_;
  QString error_;
  bool valid_ = false;
};

}  // namespace corvanta::engine
