#include "app/core/ui/same_frame_layers.h"

#include <QSGTexture>
#include <QSGTextureProvider>

namespace corvanta {

SameFrameLayers::SameFrameLayers(QQuickItem* parent) : QQuickItem(parent) {
  // Contents only to be visited on the render thread, where layers live.
  setFlag(ItemHasContents);
}

QQmlListProperty<QQuickItem> SameFrameLayers::layers() {
  return {this,
          nullptr,
          &SameFrameLayers::append,
          &SameFrameLayers::count,
          &SameFrameLayers::at,
          &SameFrameLayers::clear};
}

void SameFrameLayers::append(QQmlListProperty<QQuickItem>* list, QQuickItem* item) {
  auto* self = static_cast<SameFrameLayers*>(list->object);
  self->layers_.push_back({item, nullptr});
  self->update();
}

qsizetype SameFrameLayers::count(QQmlListProperty<QQuickItem>* list) {
  return qsizetype(static_cast<SameFrameLayers*>(list->object)->layers_.size());
}

QQuickItem* SameFrameLayers::at(QQmlListProperty<QQuickItem>* list, qsizetype index) {
  return static_cast<SameFrameLayers*>(list->object)->layers_[std::size_t(index)].item;
}

void SameFrameLayers::clear(QQmlListProperty<QQuickItem>* list) {
  auto* self = static_cast<SameFrameLayers*>(list->object);
  self->layers_.clear();
  self->update();
}

QSGNode* SameFrameLayers::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The GUI thread waits here, so the layers' items may be read. Asking
  // for the provider makes the layer if it is not there yet; a layer made
  // again after the scene graph was let go is a new object.
  for (Layer& layer : layers_) {
    if (!layer.item || !layer.item->isTextureProvider()) continue;
    QSGTextureProvider* provider = layer.item->textureProvider();
    QSGTexture* texture = provider ? provider->texture() : nullptr;
    if (!texture || texture == layer.quieted) continue;
    QObject::disconnect(texture, SIGNAL(updateRequested()), layer.item, SLOT(update()));
    layer.quieted = texture;
  }
  delete old;
  return nullptr;
}

void SameFrameLayers::releaseResources() {
  // The layers go with the scene graph's resources; look again next frame.
  invalidateSceneGraph();
  update();
}

void SameFrameLayers::invalidateSceneGraph() {
  // A layer made later may reuse a gone one's address.
  for (Layer& layer : layers_) layer.quieted = nullptr;
}

}  // namespace corvanta
