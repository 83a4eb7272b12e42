#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>

#include "corvanta/engine/app_module.h"

CORVANTA_APP_EXPORT int corvanta_app_main(corvanta::engine::AppContext* context) {
  if (!context || context->version != corvanta::engine::kAppContextVersion) return 2;
  QQmlComponent component(context->qml_engine,
                          QUrl(QStringLiteral("qrc:/corvanta/app/qml/Placeholder.qml")));
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (!item) {
    std::fprintf(stderr, "app: %s\n", qPrintable(component.errorString()));
    return 3;
  }
  item->setParent(context->root);
  item->setParentItem(context->window->contentItem());
  context->window->setColor(QColor(0xF5, 0xF5, 0xF5));
  return 0;
}
