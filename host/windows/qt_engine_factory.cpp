// The engine of a full Windows build: Qt for Windows, whose view becomes a
// native child of the host window. Not built by the mingw cross build, which
// links the test engine instead (see README.md).
#include <QGuiApplication>
#include <QQuickWindow>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/qt_view_controller.h"
#include "engine_factory.h"

namespace corvanta::host {
namespace {

// The host embeds windows by HWND; Qt's view is a QQuickWindow whose native
// handle is its winId().
class QtWin32ViewController final : public engine::ViewController {
 public:
  QtWin32ViewController(int width, int height, const engine::EngineProject& project)
      : inner_(width, height, project) {}

  bool valid() const override { return inner_.valid(); }
  void* view_window() const override {
    return inner_.valid() ? reinterpret_cast<void*>(inner_.window()->winId()) : nullptr;
  }
  engine::BinaryMessenger* messenger() override { return inner_.messenger(); }
  engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    // The Win32 plug-ins act on window handles: their registrars get the
    // view's HWND instead of the QWindow the Qt engine hands out.
    engine::PluginRegistrar* registrar = inner_.GetRegistrarForPlugin(name);
    if (registrar) registrar->set_view(view_window());
    return registrar;
  }
  void ForceRedraw() override { inner_.ForceRedraw(); }
  void ReloadSystemFonts() override { inner_.ReloadSystemFonts(); }
  void SetNextFrameCallback(std::function<void()> callback) override {
    inner_.SetNextFrameCallback(std::move(callback));
  }
  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam) override {
    return inner_.HandleTopLevelWindowProc(window, message, wparam, lparam);
  }

 private:
  engine::QtViewController inner_;
};

}  // namespace

engine::ViewControllerFactory DefaultViewControllerFactory() {
  return [](int width, int height,
            const engine::EngineProject& project) -> std::unique_ptr<engine::ViewController> {
    // Qt needs its application object before the first window; the host's
    // own message loop then also pumps Qt's events, which Qt for Windows
    // delivers through the thread's message queue.
    static int argc = 1;
    static char name[] = "Corvanta";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    return std::make_unique<QtWin32ViewController>(width, height, project);
  };
}

}  // namespace corvanta::host
