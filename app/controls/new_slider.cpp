/*
 * Implements a slider whose mouse, key and wheel input all end in SetValue(), the one place that
 * emits OnValueChange. Layout() derives the pixel geometry afresh for painting and for
 * hit-testing, so both agree after a resize or font change. A left press sets press_ to Thumb or
 * Track: a thumb drag follows the mouse moves, while a track press steps at once and then on
 * repeat_timer_. sliding_ is true from the press until EndSlide(), which pairs each mouse
 * OnSlideBegin with one OnSlideEnd. Keys and the wheel go through SlideByStep() instead, which
 * wraps a single change in its own pair of signals.
 */
#include "app/controls/new_slider.hpp"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "app/controls/paint_kit.hpp"
#include "app/controls/slider_steps.hpp"

namespace vantel::controls {

namespace {
// angleDelta() counts eighths of a degree, and the usual wheel notch is 15 degrees, which makes
// 120.
constexpr int kWheelNotch = 120;
}  // namespace

TNewSlider::TNewSlider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), repeat_timer_(this) {
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt repaint when the pointer enters or leaves; paintEvent() picks the thumb's edge colour
  // by underMouse().
  setAttribute(Qt::WA_Hover);
  // The repeat schedule is part of the behaviour, so no coarse timer that
  // may fire a few percent early.
  repeat_timer_.setObjectName("trackRepeat");
  repeat_timer_.setTimerType(Qt::PreciseTimer);
  connect(&repeat_timer_, &QTimer::timeout, this, &TNewSlider::RepeatTrackStep);
  SetOrientation(orientation);
}

void TNewSlider::SetOrientation(Qt::Orientation orientation) {
  orientation_ = orientation;
  if (orientation == Qt::Horizontal) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  updateGeometry();
  update();
}

void TNewSlider::SetRange(int minimum, int maximum) {
  const bool moved = range_.SetRange(minimum, maximum);
  update();
  if (moved) emit OnDispValue(this, Value());
}

void TNewSlider::SetValue(int value) {
  if (!range_.Set(value)) return;
  update();
  // Value() is read again for each signal, so if a handler of the first sets another value, the
  // second still reports the current one.
  emit OnValueChange(this, Value());
  emit OnDispValue(this, Value());
}

void TNewSlider::ShowValue(int value) {
  range_.Set(value);
  update();
  emit OnDispValue(this, Value());
}

void TNewSlider::SetFillOrigin(std::optional<int> origin) {
  fill_origin_ = origin;
  update();
}

QSize TNewSlider::sizeHint() const {
  const double em = paint::Em(*this);
  // Computed for a horizontal slider and transposed for a vertical one. A font line of 16 pixels
  // gives 128 x 24, or 24 x 128 when vertical.
  const QSize along_across(int(std::ceil(em * 8)), int(std::ceil(em * 1.5)));
  return orientation_ == Qt::Horizontal ? along_across : along_across.transposed();
}

QSize TNewSlider::minimumSizeHint() const {
  const double em = paint::Em(*this);
  const QSize along_across(int(std::ceil(em * 3)), int(std::ceil(em * 1.2)));
  return orientation_ == Qt::Horizontal ? along_across : along_across.transposed();
}

TNewSlider::Geometry TNewSlider::Layout() const {
  Geometry g;
  g.area = QRectF(contentsRect());
  const bool horizontal = orientation_ == Qt::Horizontal;
  const double across = horizontal ? g.area.height() : g.area.width();
  const double along = horizontal ? g.area.width() : g.area.height();
  // The thumb grows with the font but stays 2 pixels smaller than the slider's breadth, and never
  // falls below 6 pixels. In a 128 x 24 area with a 16-pixel line it is 16.8 wide and its centre
  // travels 111.2.
  g.thumb = std::max(6.0, std::min(paint::Em(*this) * 1.05, across - 2.0));
  // mouseMoveEvent() divides by the length, so it must stay above 0 even when the thumb fills the
  // whole track.
  g.length = std::max(1.0, along - g.thumb);
  return g;
}

double TNewSlider::Along(const Geometry& g, QPointF position) const {
  if (orientation_ == Qt::Horizontal) return position.x() - (g.area.left() + g.thumb / 2);
  // Widget y grows downwards while the value grows upwards, so a vertical position is measured
  // from the bottom. The result is not limited: a pointer past either end gives a negative number
  // or one above the length.
  return (g.area.bottom() - g.thumb / 2) - position.y();
}

// The inverse of Along() on the track's axis; across the track the point is centred. A change to
// one needs the matching change to the other.
QPointF TNewSlider::PointAt(const Geometry& g, double along) const {
  if (orientation_ == Qt::Horizontal) {
    return {g.area.left() + g.thumb / 2 + along, g.area.center().y()};
  }
  return {g.area.center().x(), g.area.bottom() - g.thumb / 2 - along};
}

void TNewSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Geometry g = Layout();
  const paint::Colors colors = paint::ColorsFor(*this);
  const double groove = std::max(3.0, paint::Em(*this) * 0.26);

  const auto groove_between = [&](double from, double to) {
    const QPointF a = PointAt(g, from);
    const QPointF b = PointAt(g, to);
    // A line between the two centres, thickened into a pill.
    const QRectF r = QRectF(a, b).normalized().adjusted(-groove / 2, -groove / 2, groove / 2, groove / 2);
    painter.drawRoundedRect(r, groove / 2, groove / 2);
  };

  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.track);
  groove_between(0, g.length);

  const double thumb_along = ThumbAlong(g);
  const double origin_along = range_.Fraction(fill_origin_.value_or(Minimum())) * g.length;
  // With thumb and origin at the same place the pill would still be drawn as a round dot, because
  // groove_between() adds half a groove at both ends.
  if (thumb_along != origin_along) {
    painter.setBrush(colors.accent);
    // The origin may lie on either side of the thumb, so the ends are sorted before the fill is
    // drawn.
    groove_between(std::min(origin_along, thumb_along), std::max(origin_along, thumb_along));
  }
  if (fill_origin_) {
    // Mark the origin (the centre of a bend), also when the thumb covers it.
    const QPointF at = PointAt(g, origin_along);
    const QPointF across = orientation_ == Qt::Horizontal ? QPointF(0, groove * 1.3) : QPointF(groove * 1.3, 0);
    painter.setPen(QPen(colors.body_edge, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at - across, at + across);
    painter.setPen(Qt::NoPen);
  }

  // Thumb: a lit disc; the accent dot in its middle ties it to the fill.
  const QPointF centre = PointAt(g, thumb_along);
  const double r = g.thumb / 2 - 0.5;
  if (hasFocus()) {
    painter.setBrush(colors.focus);
    painter.drawEllipse(centre, r + 0.5, r + 0.5);
  }
  QLinearGradient shade(centre - QPointF(0, r), centre + QPointF(0, r));
  const QColor body = press_ == Press::Thumb ? paint::Mix(colors.body, colors.accent, 0.15) : colors.body;
  shade.setColorAt(0.0, paint::Mix(body, Qt::white, 0.3));
  shade.setColorAt(1.0, paint::Mix(body, Qt::black, 0.12));
  const bool hot = underMouse() || press_ != Press::None;
  painter.setPen(QPen(hot && isEnabled() ? colors.accent : colors.body_edge, 1.0));
  painter.setBrush(shade);
  // The ring was painted beneath at half the thumb's diameter. With focus the body shrinks by 2
  // pixels so that about 2.5 pixels of the ring stay visible.
  const double body_r = hasFocus() ? r - 2.0 : r;
  painter.drawEllipse(centre, body_r, body_r);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.accent);
  painter.drawEllipse(centre, r * 0.28, r * 0.28);
}

void TNewSlider::mousePressEvent(QMouseEvent* event) {
  // Sent for every button and before the geometry is read, so a value set by a handler is already
  // counted in the hit test below.
  emit OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
  if (event->button() != Qt::LeftButton) return;

  const Geometry g = Layout();
  const double pointer = Along(g, event->position());
  const double offset = pointer - ThumbAlong(g);
  // Set before the signal, so IsSliding() is already true in an OnSlideBegin handler.
  sliding_ = true;
  emit OnSlideBegin(this);
  if (std::abs(offset) <= g.thumb / 2) {
    press_ = Press::Thumb;
    // Keeps the grabbed spot under the pointer. Without it, a press 3 pixels off the centre would
    // make the thumb jump by 3 pixels on the first move.
    grab_offset_ = offset;
    update();
    return;
  }
  press_ = Press::Track;
  track_pointer_ = pointer;
  track_direction_ = offset > 0 ? 1 : -1;
  // Step and direction are fixed at the press; changing the modifiers while the button is held
  // does not alter the repeats.
  track_step_ = SliderSteps::Shared().StepFor(event->modifiers());
  if (StepTowardsPointer()) repeat_timer_.start(kFirstRepeatDelayMs);
}

void TNewSlider::mouseMoveEvent(QMouseEvent* event) {
  const Geometry g = Layout();
  const double pointer = Along(g, event->position());
  if (press_ == Press::Thumb) {
    // With a travel of 111.2, a pointer at 58.6 and a grab offset of 3, the fraction is 55.6 /
    // 111.2 = 0.5.
    SetValue(range_.AtFraction((pointer - grab_offset_) / g.length));
  } else if (press_ == Press::Track) {
    // Only noted here; the next timer tick acts on it. Once the repeat has stopped, a move does
    // not restart it, only a new track press does.
    track_pointer_ = pointer;
  }
}

void TNewSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EndSlide();
}

// May be called at any time, as hideEvent() does: without a mouse slide it emits nothing. sliding_
// is cleared before the signal, so a handler that hides or disables the slider cannot cause a
// second OnSlideEnd.
void TNewSlider::EndSlide() {
  repeat_timer_.stop();
  press_ = Press::None;
  update();
  if (!sliding_) return;
  sliding_ = false;
  emit OnSlideEnd(this);
}

void TNewSlider::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) EndSlide();
  QWidget::changeEvent(event);
}

void TNewSlider::hideEvent(QHideEvent* event) {
  EndSlide();
  QWidget::hideEvent(event);
}

void TNewSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  // Not handed on: the base class would take the second press as a new slide.
  if (event->button() == Qt::LeftButton) emit OnThumbDblClick(this);
}

void TNewSlider::RepeatTrackStep() {
  if (press_ != Press::Track || !StepTowardsPointer()) {
    repeat_timer_.stop();
    return;
  }
  // The press started the timer with the long first delay; the first successful tick shortens it,
  // so steps come 400, 500 and 600 ms after the press. If a handler ended the slide during the
  // step, the timer is stopped and setInterval() does not start it again.
  if (repeat_timer_.interval() != kRepeatIntervalMs) repeat_timer_.setInterval(kRepeatIntervalMs);
}

bool TNewSlider::StepTowardsPointer() {
  const Geometry g = Layout();
  const double offset = track_pointer_ - ThumbAlong(g);
  // The direction check stops a large step from swinging back and forth. With a 16-pixel thumb
  // centred at 40 and the pointer at 50, the offset 10 exceeds 8 and a step is made. If that lands
  // at 60, the offset is -10, still beside the thumb but on the other side, so the repeat ends.
  const bool beside = std::abs(offset) > g.thumb / 2 && (offset > 0 ? 1 : -1) == track_direction_;
  const int target = range_.Clamp(Value() + track_direction_ * track_step_);
  if (!beside || target == Value()) return false;
  SetValue(target);
  return true;
}

void TNewSlider::SlideByStep(int target) {
  // At the end of the range no signal is sent, not even an empty slide.
  if (range_.Clamp(target) == Value()) return;
  if (sliding_) {  // a key during a mouse slide joins that slide
    SetValue(target);
    return;
  }
  // sliding_ marks mouse slides only, so IsSliding() is false in handlers called from here.
  emit OnSlideBegin(this);
  SetValue(target);
  emit OnSlideEnd(this);
}

void TNewSlider::keyPressEvent(QKeyEvent* event) {
  const int page = SliderSteps::Shared().StepFor(Qt::ShiftModifier);
  switch (event->key()) {
    case Qt::Key_Up:
    // Up and Right both raise the value, whatever the orientation.
    case Qt::Key_Right: SlideByStep(Value() + 1); break;
    case Qt::Key_Down:
    case Qt::Key_Left: SlideByStep(Value() - 1); break;
    case Qt::Key_PageUp: SlideByStep(Value() + page); break;
    case Qt::Key_PageDown: SlideByStep(Value() - page); break;
    case Qt::Key_Home: SlideByStep(Minimum()); break;
    case Qt::Key_End: SlideByStep(Maximum()); break;
    // Unknown keys go to the base class and skip the accept() below, so a parent can still use
    // them.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TNewSlider::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Fine-grained wheels send parts of a notch, which are collected here. Three events of 50 make
  // 150: one step, with 30 kept. Division and remainder both truncate towards zero, so -150 gives
  // -1 and keeps -30.
  wheel_remainder_ += delta.y() != 0 ? delta.y() : delta.x();
  const int steps = wheel_remainder_ / kWheelNotch;
  wheel_remainder_ %= kWheelNotch;
  // Several notches in one event make one slide with one change.
  if (steps != 0) SlideByStep(Value() + steps);
  event->accept();
}

void TNewSlider::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TNewSlider::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vantel::controls
