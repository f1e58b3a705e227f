/*
 * Paints a rounded surface, then a picture, then a caption, each over the one before, and turns
 * left-button presses and releases into click events. Setters store and ask for a repaint; a new
 * picture also changes the size hint, so the layout is told as well. pressed_ links a press to its
 * release, where paint::IsClickRelease has the final say.
 */
#include "app/controls/graphic_panel.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/controls/paint_kit.hpp"

namespace vantel::controls {

TGraphicPanel::TGraphicPanel(QWidget* parent) : QWidget(parent) {}

void TGraphicPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TGraphicPanel::SetBevel(Bevel bevel) {
  bevel_ = bevel;
  update();
}

void TGraphicPanel::SetGraphic(const QPixmap& graphic, GraphicMode mode) {
  graphic_ = graphic;
  mode_ = mode;
  updateGeometry();
  update();
}

QSize TGraphicPanel::sizeHint() const {
  const double em = paint::Em(*this);
  QSize hint(int(std::ceil(em * 6)), int(std::ceil(em * 2.4)));
  // The picture is measured in logical pixels with 4 to spare on each side. At an em of 12 the
  // basic hint is 72 by 29, and a 100 by 20 picture makes it 108 by 29.
  if (!graphic_.isNull()) hint = hint.expandedTo(graphic_.deviceIndependentSize().toSize() + QSize(8, 8));
  return hint;
}

void TGraphicPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const paint::Colors colors = paint::ColorsFor(*this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min({box.width(), box.height(), paint::Em(*this) * 1.4}) * 0.28;
  const QColor window = palette().color(QPalette::Window);
  const bool dark = paint::IsDark(palette());

  QPainterPath surface;
  surface.addRoundedRect(box, radius, radius);
  // With no bevel neither surface nor outline is drawn, so whatever lies behind the panel shows
  // through.
  if (bevel_ != Bevel::None) {
    // Raised catches the light at the top, lowered at the bottom.
    const QColor lit = paint::Mix(window, Qt::white, dark ? 0.08 : 0.55);
    const QColor shaded = paint::Mix(window, Qt::black, dark ? 0.25 : 0.06);
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0.0, bevel_ == Bevel::Raised ? lit : shaded);
    shade.setColorAt(1.0, bevel_ == Bevel::Raised ? shaded : lit);
    painter.fillPath(surface, shade);
    painter.setPen(QPen(paint::Mix(colors.body_edge, window, 0.35), 1.0));
    painter.drawPath(surface);
  }

  if (!graphic_.isNull()) {
    painter.save();
    // Keeps a tiled or oversized picture inside the rounded corners; the restore lifts the clip
    // again before the caption.
    painter.setClipPath(surface);
    const QSizeF natural = graphic_.deviceIndependentSize();
    switch (mode_) {
      case GraphicMode::Tile: painter.drawTiledPixmap(box, graphic_); break;
      case GraphicMode::Stretch: {
        // Fits the picture, enlarging it if need be, with 2 pixels free on the tighter sides: 40
        // by 20 in a 99 by 99 box becomes 95 by 47.5. The source rectangle is in device pixels,
        // unlike the natural size.
        const QSizeF fitted = natural.scaled(box.size() - QSizeF(4, 4), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(QPointF(0, 0), fitted).translated(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2)),
                           graphic_, QRectF(graphic_.rect()));
        break;
      }
      case GraphicMode::Center:
        painter.drawPixmap(box.center() - QPointF(natural.width() / 2, natural.height() / 2), graphic_);
        break;
    }
    painter.restore();
  }

  if (!caption_.isEmpty()) {
    painter.setPen(colors.text);
    painter.drawText(box, Qt::AlignCenter | Qt::TextShowMnemonic, caption_);
  }
}

void TGraphicPanel::mousePressEvent(QMouseEvent* event) {
  // Assigned rather than only set, so a press of another button cancels a pending left click.
  pressed_ = event->button() == Qt::LeftButton;
}

void TGraphicPanel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && paint::IsClickRelease(*this, *event);
  pressed_ = false;
  if (click) emit OnClick(this);
}

void TGraphicPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit OnDblClick(this);
}

}  // namespace vantel::controls
