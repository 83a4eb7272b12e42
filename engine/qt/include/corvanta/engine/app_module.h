#pragma once

#include <string>
#include <vector>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace corvanta::engine {

class BinaryMessenger;
class TaskRunner;
class ViewLifecycle;

// Bumped whenever AppContext changes shape; the module refuses a mismatch.
inline constexpr int kAppContextVersion = 2;

// What the engine hands the application module at start. Everything here is
// owned by the engine and outlives every object parented to `root`.
struct AppContext {
  int version = kAppContextVersion;
  BinaryMessenger* messenger = nullptr;  // the application end
  TaskRunner* task_runner = nullptr;     // the UI event loop
  QQuickWindow* window = nullptr;
  QQmlEngine* qml_engine = nullptr;
  QObject* root = nullptr;             // parent for the module's objects; deleted first at shutdown
  ViewLifecycle* lifecycle = nullptr;  // shown/hidden and active/inactive of the view
  std::vector<std::string> arguments;
};

// The module's one exported entry point. Returns 0 when the module started.
using AppMainFunction = int (*)(AppContext* context);
inline constexpr const char* kAppMainSymbol = "corvanta_app_main";

}  // namespace corvanta::engine

#if defined(_WIN32)
#define CORVANTA_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVANTA_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
