/*
 * Draws a caption three times, two shifted copies with the text itself last on top, to make it
 * look raised or lowered, and reports clicks. depth_ is the shift and also enters both the size
 * hint and the margins used for painting; these must agree, or the shifted copies would be cut
 * off.
 */
#include "app/controls/label_3d.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/controls/paint_kit.hpp"

namespace vantel::controls {

TLabel3D::TLabel3D(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TLabel3D::TLabel3D(const QString& caption, QWidget* parent) : TLabel3D(parent) { SetCaption(caption); }

void TLabel3D::SetCaption(const QString& caption) {
  caption_ = caption;
  updateGeometry();
  update();
}

void TLabel3D::SetStyle(Style style) {
  style_ = style;
  update();
}

void TLabel3D::SetDepth(int depth) {
  // A depth of 0 would hide both copies behind the text, and a negative one would reverse the
  // light.
  depth_ = std::max(1, depth);
  updateGeometry();
  update();
}

void TLabel3D::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QSize TLabel3D::sizeHint() const {
  const QFontMetrics metrics(font());
  // An empty caption is measured as a space, so the label keeps the height of a line.
  const QSize text = metrics.size(Qt::TextSingleLine, caption_.isEmpty() ? QStringLiteral(" ") : caption_);
  // Matches the insets in paintEvent, depth + 2 at the sides and depth + 1 above and below: a
  // depth of 1 adds 6 by 4.
  return text + QSize(2 * depth_ + 4, 2 * depth_ + 2);
}

QSize TLabel3D::minimumSizeHint() const { return sizeHint(); }

void TLabel3D::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const paint::Colors colors = paint::ColorsFor(*this);
  const bool dark = paint::IsDark(palette());
  QColor highlight = dark ? QColor(255, 255, 255, 60) : QColor(255, 255, 255, 230);
  QColor shadow = dark ? QColor(0, 0, 0, 200) : QColor(0, 0, 0, 90);
  // Swapping the two colours is all that tells lowered from raised; the offsets below stay the
  // same.
  if (style_ == Style::Lowered) std::swap(highlight, shadow);

  const QRect box = rect().adjusted(depth_ + 2, depth_ + 1, -depth_ - 2, -depth_ - 1);
  const int flags = int(alignment_) | Qt::TextSingleLine;
  // Light comes from the upper left: highlight above-left, shadow below-right.
  painter.setPen(highlight);
  painter.drawText(box.translated(-depth_, -depth_), flags, caption_);
  painter.setPen(shadow);
  painter.drawText(box.translated(depth_, depth_), flags, caption_);
  painter.setPen(colors.text);
  painter.drawText(box, flags, caption_);
}

void TLabel3D::mousePressEvent(QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

void TLabel3D::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && paint::IsClickRelease(*this, *event);
  // Cleared before the event runs, so each press can give at most one click.
  pressed_ = false;
  if (click) emit OnClick(this);
}

void TLabel3D::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit OnDblClick(this);
}

}  // namespace vantel::controls
