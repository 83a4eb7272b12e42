#pragma once

#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <vector>

class QSGTexture;

namespace corvanta {

// Live layers (ShaderEffectSource) whose sources are items of the same
// window. Such a layer is brought up to date within the frame that changed
// its source, yet still asks for one more frame afterwards; where no
// vertical sync paces the frames, that frame draws the same picture again
// and doubles what an animation behind the layer costs. This item drops
// those requests: the items that change a source already ask for the frame
// that shows the change. Layers whose sources change on their own (a
// recursive layer, a source outside the window) must not be listed.
class SameFrameLayers : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQmlListProperty<QQuickItem> layers READ layers)

 public:
  explicit SameFrameLayers(QQuickItem* parent = nullptr);
  QQmlListProperty<QQuickItem> layers();

 public slots:
  // Called by the window on the render thread before its layers go.
  void invalidateSceneGraph();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void releaseResources() override;

 private:
  struct Layer {
    QPointer<QQuickItem> item;
    QSGTexture* quieted = nullptr;  // render thread
  };
  static void append(QQmlListProperty<QQuickItem>* list, QQuickItem* item);
  static qsizetype count(QQmlListProperty<QQuickItem>* list);
  static QQuickItem* at(QQmlListProperty<QQuickItem>* list, qsizetype index);
  static void clear(QQmlListProperty<QQuickItem>* list);
  std::vector<Layer> layers_;
};

}  // namespace corvanta
