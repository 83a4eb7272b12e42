#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace corvanta {

// Text sizes in logical pixels that need not be whole (13.5, 70.2). QML's
// font.pixelSize takes whole pixels only; font.pointSize takes any value and
// Qt turns it into pixels with the application's font resolution, so
// points(px) is the point size that Qt turns back into exactly px.
class Typography : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit Typography(QObject* parent = nullptr) : QObject(parent) {}

  // The resolution Qt converts point sizes with (dots per inch, whole).
  static int fontDpi();
  Q_INVOKABLE static qreal points(qreal pixels);
};

}  // namespace corvanta
