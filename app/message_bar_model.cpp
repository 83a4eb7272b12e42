/*
 * Mirrors the message bar's state into properties that QML can bind to.
 */
#include "app/message_bar_model.h"

#include "app/core/message_bar.h"

namespace corvanta {

MessageBarModel::MessageBarModel(std::shared_ptr<MessageBar> bar, QObject* parent)
    : QObject(parent), bar_(std::move(bar)) {
  auto apply = [this](const std::optional<std::string>& text) {
    shown_ = text.has_value();
    if (text) text_ = QString::fromStdString(*text);
    emit changed();
  };
  // Takes over the state already there, then follows later changes through the same lambda.
  apply(bar_->state());
  subscription_ = bar_->listen(apply);
}

}  // namespace corvanta
