#pragma once

// The program's tweaks of the desktop style: dialog buttons without
// pictures, and hints (tool tips) that appear after 400 ms.

#include <QProxyStyle>

namespace vantel::shell {

class ProgramStyle final : public QProxyStyle {
  Q_OBJECT

 public:
  static constexpr int kHintPauseMs = 400;

  using QProxyStyle::QProxyStyle;

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* data = nullptr) const override;

  // Puts the program style over the application's style, once.
  static void Install();
};

}  // namespace vantel::shell
