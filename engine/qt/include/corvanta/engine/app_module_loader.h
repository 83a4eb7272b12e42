#pragma once

#include <QLibrary>
#include <QString>

#include "corvanta/engine/app_module.h"

namespace corvanta::engine {

// Loads the application module and finds its entry point. The library stays
// loaded for the life of the process: code and QML types registered from it
// may still be referenced while Qt shuts down.
class AppModuleLoader {
 public:
  // Path is taken relative to the executable's folder unless absolute.
  bool Load(const QString& path);
  AppMainFunction entry() const { return entry_; }
  const QString& error() const { return error_; }

 private:
  QLibrary library_;
  AppMainFunction entry_ = nullptr;
  QString error_;
};

}  // namespace corvanta::engine
