#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::engine {

class BinaryMessenger;
class PluginRegistrar;

// Where the engine finds its data and the application module. Paths are
// relative to the executable's folder; the engine resolves them.
struct EngineProject {
  std::string assets_path;
  std::string icu_data_path;
  std::string app_module_path;
  std::vector<std::string> entrypoint_arguments;
};

// What a host needs of the engine: one view of a given size running the
// application module. Hosts talk to it only through this interface, so a
// test engine can stand in for the real one.
class ViewController {
 public:
  virtual ~ViewController() = default;

  // False when the engine or its view could not be created.
  virtual bool valid() const = 0;
  // The view's native window (an HWND on Windows, a QWindow* under Qt).
  virtual void* view_window() const = 0;
  // The platform end of the messenger, for the host's own channels.
  virtual BinaryMessenger* messenger() = 0;
  virtual PluginRegistrar* GetRegistrarForPlugin(const std::string& name) = 0;
  virtual void ForceRedraw() = 0;
  virtual void ReloadSystemFonts() = 0;
  // One-shot: runs once, after the next frame has been presented.
  virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
  // Offers a top-level window message to the engine and the plug-ins' hooks.
  virtual std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message,
                                                           uintptr_t wparam, intptr_t lparam) = 0;
};

using ViewControllerFactory = std::function<std::unique_ptr<ViewController>(
    int width, int height, const EngineProject& project)>;

}  // namespace corvanta::engine
