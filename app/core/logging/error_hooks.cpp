/*
 * Feeds QML warnings, critical and fatal Qt messages and process termination into AppLogger. The
 * two process-wide hooks log first and then call whatever handler was in place before them, which
 * installErrorHooks() keeps in the globals here.
 */
#include "app/core/logging/error_hooks.h"

#include <QQmlEngine>
#include <QQmlError>
#include <exception>

#include "app/core/logging/app_logger.h"

namespace corvanta {
namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// Keeps a second install from saving these hooks as their own predecessors, which would make each
// call itself without end.
bool g_installed = false;

void rootMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::optional<std::string> stack;
    // Qt leaves the file null when a message carries no source location; the entry then has no
    // stack.
    if (context.file) {
      stack = std::string("at ") + (context.function ? context.function : "?") + " (" +
              context.file + ":" + std::to_string(context.line) + ")";
    }
    AppLogger::error(kRootErrorTag, text.toStdString(), stack);
  }
  // Not handled here: Qt's own reporting (or the host's handler) runs too.
  if (g_previousHandler) g_previousHandler(type, context, text);
}

[[noreturn]] void rootTerminate() {
  // Empty when terminate was called with no exception in flight, for example by destroying a
  // thread that is still joinable.
  if (auto error = std::current_exception()) {
    AppLogger::error(kRootErrorTag, error);
  } else {
    AppLogger::error(kRootErrorTag, "terminate called without an exception");
  }
  if (g_previousTerminate) g_previousTerminate();
  // Reached when there is no previous handler or it returns, since a terminate handler must not
  // return.
  std::abort();
}

}  // namespace

// A null engine installs only the process-wide hooks. Call it once per engine: every call with an
// engine adds a connection, and each connection logs every warning.
void installErrorHooks(QQmlEngine* engine) {
  if (engine) {
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& errors) {
      for (const QQmlError& e : errors) {
        std::string where = e.url().toString().toStdString() + ":" + std::to_string(e.line()) +
                            ":" + std::to_string(e.column());
        // The context is the class name plus the object name if it has one, such as "QQuickText
        // title"; without an object the location stands in for it.
        std::string context = e.object() ? e.object()->metaObject()->className() : std::string();
        if (e.object() && !e.object()->objectName().isEmpty()) {
          context += " " + e.object()->objectName().toStdString();
        }
        AppLogger::error(kUiFrameworkErrorTag, e.description().toStdString(), "at " + where,
                         {{"library", "qml"}, {"context", context.empty() ? where : context}});
      }
    });
  }
  if (!g_installed) {
    g_installed = true;
    g_previousHandler = qInstallMessageHandler(rootMessageHandler);
    g_previousTerminate = std::set_terminate(rootTerminate);
  }
}

}  // namespace corvanta
