/*
 * Draws a two-part button with an up and a down arrow and emits a click signal for the chosen
 * half, repeating it while the left button is held. pressed_ holds the state: it selects the
 * tinted half, tells Repeat() what to send and is reset by Release(). Mouse presses, timer ticks
 * and arrow keys all pass through Click(), but only the mouse sets pressed_ and starts the timer.
 * HalfRect() serves both painting and hit-testing, so the visible halves are the ones that react.
 */
#include "app/controls/spin_btn.hpp"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/controls/paint_kit.hpp"

namespace vantel::controls {

TSpinBtn::TSpinBtn(QWidget* parent) : QWidget(parent), repeat_timer_(this) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  repeat_timer_.setObjectName("buttonRepeat");
  // Keeps the repeat rate even; Qt's default coarse timer may be off by a few percent.
  repeat_timer_.setTimerType(Qt::PreciseTimer);
  connect(&repeat_timer_, &QTimer::timeout, this, &TSpinBtn::Repeat);
}

QSize TSpinBtn::sizeHint() const {
  const double em = paint::Em(*this);
  return {int(std::ceil(em * 1.2)), int(std::ceil(em * 1.7))};
}

QSize TSpinBtn::minimumSizeHint() const { return sizeHint(); }

QRectF TSpinBtn::HalfRect(Half half) const {
  // The half-pixel inset puts the 1-pixel border on pixel centres, where it stays sharp and inside
  // the widget. At a height of 31 the frame runs from 0.5 to 30.5 and the halves meet at 15.5.
  const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double middle = all.center().y();
  if (half == Half::Up) return {all.left(), all.top(), all.width(), middle - all.top()};
  return {all.left(), middle, all.width(), all.bottom() - middle};
}

void TSpinBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const paint::Colors colors = paint::ColorsFor(*this);
  const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min(all.width(), all.height()) * 0.22;

  QLinearGradient shade(all.topLeft(), all.bottomLeft());
  shade.setColorAt(0.0, paint::Mix(colors.body, Qt::white, 0.25));
  shade.setColorAt(1.0, paint::Mix(colors.body, Qt::black, 0.08));
  painter.setPen(QPen(hasFocus() ? colors.accent : colors.body_edge, 1.0));
  painter.setBrush(shade);
  painter.drawRoundedRect(all, radius, radius);

  for (const Half half : {Half::Up, Half::Down}) {
    const QRectF box = HalfRect(half);
    if (pressed_ == half) {
      QPainterPath clip;
      clip.addRoundedRect(all, radius, radius);
      painter.save();
      // The half is a plain rectangle, so its outer corners would stick out of the rounded frame
      // without the clip. save() and restore() keep the clip away from the arrows and the divider.
      painter.setClipPath(clip);
      painter.fillRect(box, paint::Mix(colors.body, colors.accent, 0.35));
      painter.restore();
    }
    // A chevron, sized by the half it sits in.
    const double w = std::min(box.width() * 0.45, box.height() * 0.9);
    const double h = w * 0.5;
    const QPointF c = box.center();
    // Flips the arrow: with -1 the middle point lies above the two ends, with 1 below them.
    const double dir = half == Half::Up ? -1.0 : 1.0;
    QPainterPath chevron;
    chevron.moveTo(c.x() - w / 2, c.y() - dir * h / 2);
    chevron.lineTo(c.x(), c.y() + dir * h / 2);
    chevron.lineTo(c.x() + w / 2, c.y() - dir * h / 2);
    painter.setPen(QPen(colors.pointer, std::max(1.5, w * 0.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
  }
  // Drawn last so that the tint of a pressed half does not cover the divider.
  painter.setPen(QPen(colors.body_edge, 1.0));
  painter.drawLine(QPointF(all.left() + radius * 0.5, all.center().y()),
                   QPointF(all.right() - radius * 0.5, all.center().y()));
}

// Half::None matches neither test and emits nothing.
void TSpinBtn::Click(Half half) {
  if (half == Half::Up) emit OnUpClick(this);
  if (half == Half::Down) emit OnDownClick(this);
}

void TSpinBtn::Repeat() {
  if (pressed_ == Half::None) {
    repeat_timer_.stop();
    return;
  }
  // The first tick comes after the longer press delay and switches to the repeat interval. This is
  // done before Click(), so a handler that stops the timer through Release() has the last word.
  if (repeat_timer_.interval() != kRepeatIntervalMs) repeat_timer_.setInterval(kRepeatIntervalMs);
  Click(pressed_);
}

void TSpinBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The boundary itself belongs to the lower half, so every left press selects one of the two.
  pressed_ = event->position().y() < HalfRect(Half::Up).bottom() ? Half::Up : Half::Down;
  update();
  // Started before Click(): if a handler hides or disables the button, Release() finds the timer
  // running and stops it. Started afterwards, it would run on until Repeat() saw that no half is
  // pressed.
  repeat_timer_.start(kFirstRepeatDelayMs);
  Click(pressed_);
}

void TSpinBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Release();
}

// Emits nothing, since the clicks were sent at the press and by the timer. Calling it with nothing
// held only causes a repaint.
void TSpinBtn::Release() {
  pressed_ = Half::None;
  repeat_timer_.stop();
  update();
}

void TSpinBtn::changeEvent(QEvent* event) {
  // Hidden or disabled while held: the release would never come.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) Release();
  QWidget::changeEvent(event);
}

void TSpinBtn::hideEvent(QHideEvent* event) {
  Release();
  QWidget::hideEvent(event);
}

void TSpinBtn::mouseDoubleClickEvent(QMouseEvent* event) {
  // A quick second press is one more click, not something else.
  mousePressEvent(event);
}

// Auto-repeated key events are not filtered out, so a held arrow key clicks at the keyboard's own
// rate, without the timer or the pressed tint.
void TSpinBtn::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    Click(Half::Up);
  } else if (event->key() == Qt::Key_Down) {
    Click(Half::Down);
  } else {
    // The early return leaves the base class's decision in place, so other keys can reach the
    // parent.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TSpinBtn::focusInEvent(QFocusEvent* event) {
  // The border takes the accent colour while focused, so gaining and losing focus both need a
  // repaint.
  update();
  QWidget::focusInEvent(event);
}

void TSpinBtn::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vantel::controls
