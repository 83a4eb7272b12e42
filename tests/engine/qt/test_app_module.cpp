/*
 * The module the view controller tests load: its entry point refuses a wrong context version or
 * --fail, and otherwise sets up an echo channel and colours the window.
 */
#include <QQuickItem>
#include <QQuickWindow>

#include "corvanta/engine/app_module.h"
#include "corvanta/engine/method_channel.h"

namespace {

class EchoService : public QObject {
 public:
  EchoService(corvanta::engine::BinaryMessenger* messenger, QObject* parent)
      : QObject(parent), channel_(messenger, "test/echo") {
    channel_.SetMethodCallHandler([](const corvanta::engine::MethodCall& call,
                                     std::unique_ptr<corvanta::engine::MethodResult> result) {
      result->Success(call.arguments);
    });
  }

 private:
  corvanta::engine::MethodChannel channel_;
};

}  // namespace

CORVANTA_APP_EXPORT int corvanta_app_main(corvanta::engine::AppContext* context) {
  // Checked before any other field of the context is read.
  if (context->version != corvanta::engine::kAppContextVersion) return 2;
  if (!context->arguments.empty() && context->arguments[0] == "--fail") return 7;
  // Parented to the context's root, so Qt deletes the service and its channel along with it.
  new EchoService(context->messenger, context->root);
  context->window->setColor(Qt::darkCyan);
  return 0;
}
