#pragma once
// What every page's widget code needs to build its controls: the object
// names the program knows them by, and the system's 8-bit text (Windows-1252,
// in which every name, file name and message of the program is kept) shown
// in Qt's Unicode and back.

#include <QString>
#include <string>
#include <string_view>

#include "platform/text/cp1252.hpp"

namespace vantel::controls {

inline QString FromCp1252(std::string_view text) { return QString::fromStdString(text::Cp1252ToUtf8(text)); }
// Every text a control shows came from Windows-1252, which survives the trip.
inline std::string ToCp1252(const QString& text) { return text::Utf8ToCp1252Lossy(text.toStdString()); }

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}
template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace vantel::controls
