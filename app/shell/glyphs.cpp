/*
 * Draws the keyboard selector's glyphs and the window icon with QPainter at run time.
 * KeyboardGlyph picks the lit row from the resource name and leaves the keys to PaintKeyboards, in
 * colours from the application palette; ProgramIcon uses fixed colours and paints one design at
 * several sizes. Both need a running QApplication, as pixmaps and the palette depend on it.
 */
#include "app/shell/glyphs.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace vantel::shell {

namespace {

// Two rows of keys, one per keyboard; the current keyboard's row is lit.
void PaintKeyboards(QPainter& painter, const QRectF& area, int current, const QPalette& palette) {
  const QColor lit = palette.color(QPalette::Highlight);
  const QColor key = palette.color(QPalette::Base);
  const QColor edge = palette.color(QPalette::Mid);
  const double gap = area.height() * 0.12;
  // For the default height of 28 the area is 27 high: the gap takes 3.24 and each row gets 11.88.
  const double row_height = (area.height() - gap) / 2;
  constexpr int kWhiteKeys = 7;
  for (int row = 0; row < 2; ++row) {
    const QRectF row_area(area.left(), area.top() + row * (row_height + gap), area.width(), row_height);
    const double key_width = row_area.width() / kWhiteKeys;
    painter.setPen(QPen(row == current ? lit.darker(130) : edge, 1));
    painter.setBrush(row == current ? lit.lighter(170) : key);
    for (int i = 0; i < kWhiteKeys; ++i) {
      painter.drawRect(QRectF(row_area.left() + i * key_width, row_area.top(), key_width, row_area.height()));
    }
    // The black keys are painted after the white ones, since they lie on top of them.
    painter.setBrush(row == current ? lit.darker(140) : palette.color(QPalette::Text));
    painter.setPen(Qt::NoPen);
    // Each black key is centred on the left edge of white key i: it starts 0.3 of a key before the
    // edge and is 0.6 wide. Edge 3 is skipped, which gives the groups of two and three of an
    // octave starting at C.
    for (const int i : {1, 2, 4, 5, 6}) {
      const double x = row_area.left() + i * key_width - key_width * 0.3;
      painter.drawRect(QRectF(x, row_area.top(), key_width * 0.6, row_area.height() * 0.58));
    }
  }
}

}  // namespace

QPixmap KeyboardGlyph(const QString& resource, int height, qreal device_pixel_ratio) {
  int current = -1;
  if (resource == QLatin1String("KEYB0")) current = 0;
  if (resource == QLatin1String("KEYB1")) current = 1;
  if (current < 0) return {};
  const QSize size(height * 3 / 2, height);
  // Allocated in device pixels but painted in logical units: height 28 at ratio 2 gives 84 by 56
  // pixels, while the drawing still works in 42 by 28.
  QPixmap pixmap(size * device_pixel_ratio);
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-unit inset keeps the one-unit outline inside the pixmap instead of cutting it at the
  // borders.
  PaintKeyboards(painter, QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), current, QApplication::palette());
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 64-unit square; at side 16 the factor is 0.25, so the 4-unit
    // wave line becomes one pixel wide.
    painter.scale(side / 64.0, side / 64.0);
    // A dark rounded card with a keyboard and a wave, as in vantel.svg.
    QLinearGradient background(0, 0, 0, 64);
    background.setColorAt(0, QColor(0x2b, 0x3a, 0x55));
    background.setColorAt(1, QColor(0x14, 0x1c, 0x2b));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QPainterPath wave;
    wave.moveTo(10, 24);
    wave.cubicTo(18, 8, 24, 8, 32, 24);
    // The control points mirror those of the first half around (32, 24), so the two curves join
    // without a kink.
    wave.cubicTo(40, 40, 46, 40, 54, 24);
    // Without this the open wave would be filled with the background gradient still set as the
    // brush.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x4f, 0xd1, 0xc5), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(0x14, 0x1c, 0x2b), 1.5));
    painter.setBrush(QColor(0xf4, 0xf6, 0xfa));
    for (int i = 0; i < 6; ++i) painter.drawRect(QRectF(8 + i * 8, 36, 8, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x14, 0x1c, 0x2b));
    // Centred on the edges between the six white keys; edge 3 stays free, as between E and F.
    for (const int i : {1, 2, 4, 5}) painter.drawRect(QRectF(8 + i * 8 - 2.5, 36, 5, 12));
    // Painting must be finished before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace vantel::shell
