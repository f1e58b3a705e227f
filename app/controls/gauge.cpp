/*
 * Shows an integer within a range as a filled bar with text, and in the drag variant lets mouse
 * and keys change it. Setters only store and ask for a repaint; paintEvent works everything out
 * again from the stored fields. BarRect is the shared geometry: paintEvent fills it and ValueAt
 * maps a point back through it, so the two must change together. User changes go through MoveTo,
 * between a start and an end event, while SetValue emits nothing.
 */
#include "app/controls/gauge.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/controls/paint_kit.hpp"

namespace vantel::controls {

ToaGauge::ToaGauge(QWidget* parent) : QWidget(parent) {
  range_.SetRange(0, 100);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ToaGauge::SetRange(int minimum, int maximum) {
  range_.SetRange(minimum, maximum);
  update();
}

void ToaGauge::SetValue(int value) {
  if (range_.Set(value)) update();
}

int ToaGauge::Percent() const {
  if (range_.Span() == 0) return 0;
  // Widening before the multiplication keeps the product from overflowing int. The division drops
  // the remainder: 17804 of 0..28672 gives 62, and 100 appears only at the maximum.
  return int(qint64(Value() - Minimum()) * 100 / range_.Span());
}

void ToaGauge::SetForeColor(const QColor& color) {
  fore_color_ = color;
  update();
}

void ToaGauge::SetBackColor(const QColor& color) {
  back_color_ = color;
  update();
}

void ToaGauge::SetTextFormat(const QString& format) {
  text_format_ = format;
  update();
}

QString ToaGauge::Text() const {
  QString text = text_format_;
  // Only the two characters "%p" are replaced, so the default "%p%" keeps its last percent sign
  // and gives "37%". The inserted numbers hold no percent sign and cannot be mistaken for a later
  // placeholder.
  text.replace(QLatin1String("%p"), QString::number(Percent()));
  text.replace(QLatin1String("%v"), QString::number(Value()));
  text.replace(QLatin1String("%m"), QString::number(Maximum()));
  return text;
}

void ToaGauge::SetOrientation(Qt::Orientation orientation) {
  orientation_ = orientation;
  // The policy turns with the bar: it may grow along its length but keeps its thickness.
  if (orientation == Qt::Horizontal) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  updateGeometry();
  update();
}

QSize ToaGauge::sizeHint() const {
  const double em = paint::Em(*this);
  // Length and thickness follow the font: an em of 12 gives 108 by 17, swapped for a vertical
  // gauge.
  const QSize along_across(int(std::ceil(em * 9)), int(std::ceil(em * 1.35)));
  return orientation_ == Qt::Horizontal ? along_across : along_across.transposed();
}

QSize ToaGauge::minimumSizeHint() const {
  const double em = paint::Em(*this);
  const QSize along_across(int(std::ceil(em * 3)), int(std::ceil(em * 1.0)));
  return orientation_ == Qt::Horizontal ? along_across : along_across.transposed();
}

// The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp under
// antialiasing.
QRectF ToaGauge::BarRect() const { return QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5); }

int ToaGauge::ValueAt(QPointF position) const {
  const QRectF bar = BarRect();
  // Vertical gauges count from the bottom up. The lower bound of 1.0 avoids dividing by zero on a
  // collapsed bar. In a widget 200 wide the bar starts at 0.5 and is 199 wide, so x = 100 gives
  // 0.5.
  const double fraction = orientation_ == Qt::Horizontal
                              ? (position.x() - bar.left()) / std::max(1.0, bar.width())
                              : (bar.bottom() - position.y()) / std::max(1.0, bar.height());
  return range_.AtFraction(fraction);
}

void ToaGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const paint::Colors colors = paint::ColorsFor(*this);
  const QRectF bar = BarRect();
  const double radius = std::min({bar.width(), bar.height(), paint::Em(*this)}) * 0.3;
  const QColor back = back_color_.isValid() ? back_color_ : colors.track;
  QColor fore = fore_color_.isValid() ? fore_color_ : colors.accent;
  if (!isEnabled()) fore = paint::Mix(fore, back, 0.5);

  QPainterPath outline;
  outline.addRoundedRect(bar, radius, radius);
  painter.setPen(Qt::NoPen);
  painter.fillPath(outline, back);

  const double fraction = range_.Fraction();
  QRectF filled = bar;
  if (orientation_ == Qt::Horizontal) {
    filled.setWidth(bar.width() * fraction);
  } else {
    filled.setTop(bar.bottom() - bar.height() * fraction);
  }
  painter.save();
  // The fill is a plain rectangle; clipping it to the outline keeps its corners from sticking out
  // past the rounded ones.
  painter.setClipPath(outline);
  painter.fillRect(filled, fore);
  painter.restore();
  painter.setPen(QPen(paint::Mix(colors.body_edge, back, 0.4), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);

  const QString text = Text();
  if (!text.isEmpty()) {
    // Each part of the text takes the colour that reads on what lies below it.
    painter.save();
    // The same text is drawn twice at the same place, once clipped to the fill and once to the
    // remainder, so a letter crossing the edge changes colour partway through.
    painter.setClipRect(filled);
    painter.setPen(paint::ReadableOn(fore));
    painter.drawText(bar, Qt::AlignCenter, text);
    painter.restore();
    QPainterPath rest;
    rest.addRect(bar);
    QPainterPath fill_path;
    fill_path.addRect(filled);
    painter.save();
    painter.setClipPath(rest.subtracted(fill_path));
    painter.setPen(paint::ReadableOn(back));
    painter.drawText(bar, Qt::AlignCenter, text);
    painter.restore();
  }

  if (ShowsHandle()) {
    const double em = paint::Em(*this);
    const double thick = std::max(4.0, em * 0.32);
    QRectF handle;
    if (orientation_ == Qt::Horizontal) {
      // Held in by half its thickness so the handle is not cut off at either end: with a bar from
      // 0.5 to 199.5 and a thickness of 4, its centre stays within 2.5..197.5.
      const double x = std::clamp(filled.right(), bar.left() + thick / 2, bar.right() - thick / 2);
      handle = QRectF(x - thick / 2, bar.top() - 0.5, thick, bar.height() + 1);
    } else {
      const double y = std::clamp(filled.top(), bar.top() + thick / 2, bar.bottom() - thick / 2);
      handle = QRectF(bar.left() - 0.5, y - thick / 2, bar.width() + 1, thick);
    }
    painter.setPen(QPen(hasFocus() ? colors.accent : colors.body_edge, 1.0));
    painter.setBrush(colors.body);
    painter.drawRoundedRect(handle, thick / 2, thick / 2);
  }
}

void ToaGauge::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit OnDblClick(this);
}

TDragGauge::TDragGauge(QWidget* parent) : ToaGauge(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void TDragGauge::MoveTo(int value) {
  const int before = Value();
  SetValue(value);
  // Compares the value after clamping, so dragging on past the end of the bar does not repeat
  // OnChange.
  if (Value() != before) emit OnChange(this, Value());
}

void TDragGauge::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Set before the event, so IsDragging() already holds in its handlers, and OnStartDrag comes
  // ahead of the first OnChange.
  dragging_ = true;
  emit OnStartDrag(this);
  MoveTo(ValueAt(event->position()));
}

void TDragGauge::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) MoveTo(ValueAt(event->position()));
}

void TDragGauge::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  MoveTo(ValueAt(event->position()));
  EndDrag();
}

void TDragGauge::EndDrag() {
  // Release, disabling and hiding all lead here; the test gives one OnEndDrag per drag. The flag
  // is cleared before the event, so a handler that hides the gauge does not set off a second one.
  if (!dragging_) return;
  dragging_ = false;
  emit OnEndDrag(this);
}

void TDragGauge::changeEvent(QEvent* event) {
  // A disabled widget gets no mouse events, so the release that normally ends the drag would not
  // arrive.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) EndDrag();
  ToaGauge::changeEvent(event);
}

void TDragGauge::hideEvent(QHideEvent* event) {
  EndDrag();
  ToaGauge::hideEvent(event);
}

void TDragGauge::DragByStep(int target) {
  // A key that cannot move the value, such as Up at the maximum, runs no events, and keys are
  // ignored during a mouse drag. dragging_ stays false throughout a key step.
  if (Range().Clamp(target) == Value() || dragging_) return;
  emit OnStartDrag(this);
  MoveTo(target);
  emit OnEndDrag(this);
}

void TDragGauge::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up: DragByStep(Value() + 1); break;
    case Qt::Key_Left:
    case Qt::Key_Down: DragByStep(Value() - 1); break;
    case Qt::Key_PageUp: DragByStep(Value() + 10); break;
    case Qt::Key_PageDown: DragByStep(Value() - 10); break;
    case Qt::Key_Home: DragByStep(Minimum()); break;
    case Qt::Key_End: DragByStep(Maximum()); break;
    // Other keys go to the base class, and returning here skips the accept below, so they can
    // still reach the parent.
    default: ToaGauge::keyPressEvent(event); return;
  }
  event->accept();
}

void TDragGauge::focusInEvent(QFocusEvent* event) {
  // The handle's outline colour depends on focus, so gaining or losing it needs a repaint.
  update();
  ToaGauge::focusInEvent(event);
}

void TDragGauge::focusOutEvent(QFocusEvent* event) {
  update();
  ToaGauge::focusOutEvent(event);
}

}  // namespace vantel::controls
