#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

#include "app/core/state_notifier.h"

namespace corvanta {

class MessageBar;

// The message bar as MyApp.qml draws it: the text on show and whether one
// is on show (the text stays while the bar fades out).
class MessageBarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by MyApp")
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)

 public:
  explicit MessageBarModel(std::shared_ptr<MessageBar> bar, QObject* parent = nullptr);

  QString text() const { return text_; }
  bool shown() const { return shown_; }

 signals:
  void changed();

 private:
  std::shared_ptr<MessageBar> bar_;
  Subscription subscription_;
  QString text_;
  bool shown_ = false;
};

}  // namespace corvanta
