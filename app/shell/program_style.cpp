/*
 * Overrides two style hints of the application's style and passes the others on to the base style.
 */
#include "app/shell/program_style.hpp"

#include <QApplication>

namespace vantel::shell {

int ProgramStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* data) const {
  switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    case SH_ToolTip_WakeUpDelay: return kHintPauseMs;
    default: return QProxyStyle::styleHint(hint, option, widget, data);
  }
}

void ProgramStyle::Install() {
  // A second call must stop here, or it would stack another proxy.
  if (qobject_cast<ProgramStyle*>(QApplication::style()) != nullptr) return;
  // The application takes ownership of the style.
  QApplication::setStyle(new ProgramStyle(QApplication::style()->name()));
}

}  // namespace vantel::shell
