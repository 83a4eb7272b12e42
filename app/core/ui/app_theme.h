#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>

namespace corvanta {

// The app's light theme: a tonal palette generated from one seed colour
// (tones of the seed's hue in CIELAB lightness), the page background and the
// typeface. QML binds to these and animates colour changes over
// animationDuration.
class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by MyApp")
  Q_PROPERTY(QColor seed READ seed CONSTANT)
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)

 public:
  explicit AppTheme(QColor seed = QColor(0x3F, 0x51, 0xB5), QObject* parent = nullptr);

  // The seed's hue and chroma at a CIELAB lightness (0 black, 100 white),
  // with chroma reduced until the colour fits sRGB.
  static QColor tone(QColor seed, double lightness, double chromaScale = 1.0);

  QColor seed() const { return seed_; }
  QColor primary() const { return tone(seed_, 40); }
  QColor onPrimary() const { return Qt::white; }
  QColor primaryContainer() const { return tone(seed_, 90); }
  QColor onPrimaryContainer() const { return tone(seed_, 10); }
  QColor surface() const { return tone(seed_, 98, 0.06); }
  QColor onSurface() const { return tone(seed_, 10, 0.06); }
  QColor onSurfaceVariant() const { return tone(seed_, 30, 0.12); }
  QColor background() const { return QColor(0xF5, 0xF5, 0xF5); }
  QColor error() const { return QColor(0xBA, 0x1A, 0x1A); }
  QString fontFamily() const { return QStringLiteral("Manrope"); }
  int animationDuration() const { return 200; }

 signals:
  void changed();

 private:
  QColor seed_;
};

}  // namespace corvanta
