#pragma once

// TSplashScreen: shown while the program starts. A centred, always-on-top
// frame without caption bar: the program's name in large embossed letters,
// the version `LVersion`, and the red label `LNotAWE32` ("AWE32 not
// installed!"), hidden until the card manager is found missing or refuses to
// open. The hourglass cursor is on while it exists.

#include <QLabel>
#include <QWidget>

#include "app/controls/label_3d.hpp"

namespace vantel::shell {

class TSplashScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashScreen(QWidget* parent = nullptr);
  ~TSplashScreen() override;

  // Shows it and paints it at once (before the program does anything slow).
  void ShowNow();
  // Makes LNotAWE32 visible with its text, repainted at once.
  void ShowNotAWE32(const QString& text = QStringLiteral("AWE32 not installed!"));

  QLabel* LVersion() const { return version_; }
  QLabel* LNotAWE32() const { return not_awe32_; }

 private:
  controls::TLabel3D* title_;
  QLabel* version_;
  QLabel* not_awe32_;
  bool cursor_set_ = false;
};

}  // namespace vantel::shell
