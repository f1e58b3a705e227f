#pragma once

// The program's small pictures, drawn rather than loaded so they are sharp
// at any scale and follow the palette: the keyboard selector's glyphs
// "KEYB0" (upper keyboard current) and "KEYB1" (lower keyboard current), and
// the window icon (the same design as share/icons/vantel.svg).

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantel::shell {

// "KEYB0" or "KEYB1"; any other name gives a null pixmap.
QPixmap KeyboardGlyph(const QString& resource, int height = 28, qreal device_pixel_ratio = 1.0);

QIcon ProgramIcon();

}  // namespace vantel::shell
