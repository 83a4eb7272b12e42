/*
 * Resolves the module's path, loads the library and looks up its entry point, stopping at the
 * first step that fails with the reason in error_. The entry point may be called only after Load
 * has returned true.
 */
#include "corvanta/engine/app_module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace corvanta::engine {

bool AppModuleLoader::Load(const QString& path) {
  QString resolved = QDir::isAbsolutePath(path)
                         ? path
                         : QDir(QCoreApplication::applicationDirPath()).filePath(path);
  if (!QFileInfo::exists(resolved)) {
    error_ = QStringLiteral("application module not found: %1").arg(resolved);
    return false;
  }
  library_.setFileName(resolved);
  // Hints must be set before load() to take effect on it.
  library_.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library_.load()) {
    error_ = QStringLiteral("cannot load application module %1: %2")
                 .arg(resolved, library_.errorString());
    return false;
  }
  entry_ = reinterpret_cast<AppMainFunction>(library_.resolve(kAppMainSymbol));
  // A library can load and still lack the symbol, in which case resolve() returns null.
  if (!entry_) {
    error_ = QStringLiteral("application module %1 has no entry point %2")
                 .arg(resolved, QString::fromLatin1(kAppMainSymbol));
    return false;
  }
  return true;
}

}  // namespace corvanta::engine
