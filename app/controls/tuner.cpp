/*
 * Paints the knob and turns mouse, key and wheel input into values of range_. A mouse turn sets
 * turning_ at the press, follows the pointer through FollowPointer and finishes in EndTurn; keys
 * and wheel go through TurnByStep, which wraps a single change in its own begin and end. Both
 * reach SetValue, which drops unchanged values, repaints and emits OnValueChange before
 * OnDispValue. Painting and pointer tracking share Layout and the same start and sweep angles, so
 * the pointer is drawn where the mouse put it, to the nearest value.
 */
#include "app/controls/tuner.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "app/controls/paint_kit.hpp"
#include "app/controls/slider_steps.hpp"

namespace vantel::controls {

namespace {
// The scale runs clockwise from 225 degrees (lower left) over 270 degrees to
// -45 degrees (lower right); angles as in mathematics, y pointing up.
constexpr double kStartDegrees = 225.0;
constexpr double kSweepDegrees = 270.0;
constexpr int kWheelNotch = 120;

// Fraction 0 gives 225 degrees, 0.5 gives 90 (straight up) and 1 gives -45.
double DegreesAt(double fraction) { return kStartDegrees - kSweepDegrees * fraction; }

QPointF OnCircle(QPointF centre, double radius, double degrees) {
  const double rad = degrees * std::numbers::pi / 180.0;
  // The sine is negated because widget coordinates grow downwards while the angles count with y
  // upwards.
  return centre + QPointF(std::cos(rad) * radius, -std::sin(rad) * radius);
}

// Strokes the scale between two fractions. Qt counts arc angles counter-clockwise, so the negative
// sweep runs clockwise: from 0.25 to 0.5 it starts at 157.5 degrees and sweeps -67.5. Without
// arcMoveTo the path would begin with a line from the point (0, 0) to the arc.
void StrokeArc(QPainter& painter, QPointF centre, double radius, double from, double to) {
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath path;
  path.arcMoveTo(box, DegreesAt(from));
  path.arcTo(box, DegreesAt(from), -kSweepDegrees * (to - from));
  painter.drawPath(path);
}
}  // namespace

TTuner::TTuner(QWidget* parent) : QWidget(parent) {
  range_.SetRange(0, 127);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TTuner::SetRange(int minimum, int maximum) {
  const bool moved = range_.SetRange(minimum, maximum);
  // Repaints even when the value stays, since the same value stands at another angle in a new
  // range.
  update();
  if (moved) emit OnDispValue(this, Value());
}

void TTuner::SetValue(int value) {
  // During a drag many pointer moves give the same value; they stop here without a repaint or an
  // event.
  if (!range_.Set(value)) return;
  update();
  emit OnValueChange(this, Value());
  emit OnDispValue(this, Value());
}

void TTuner::ShowValue(int value) {
  range_.Set(value);
  update();
  emit OnDispValue(this, Value());
}

void TTuner::SetArcOrigin(std::optional<int> origin) {
  arc_origin_ = origin;
  update();
}

QSize TTuner::sizeHint() const {
  const int side = int(std::ceil(paint::Em(*this) * 3.4));
  return {side, side};
}

QSize TTuner::minimumSizeHint() const {
  const int side = int(std::ceil(paint::Em(*this) * 2.0));
  return {side, side};
}

// Derives all lengths from the shorter side. A side of 100 gives an arc width of 8.5, an arc
// radius of 50 - 4.25 - 1 = 44.75 and a body radius of 44.75 - 13.6 = 31.15. Half the arc width
// comes off because the pen is centred on its path.
TTuner::Geometry TTuner::Layout() const {
  const QRectF area = contentsRect();
  const double side = std::max(1.0, std::min(area.width(), area.height()));
  Geometry g;
  g.centre = area.center();
  g.arc_width = std::max(2.5, side * 0.085);
  g.arc_radius = side / 2.0 - g.arc_width / 2.0 - 1.0;
  g.body_radius = std::max(2.0, g.arc_radius - g.arc_width * 1.6);
  return g;
}

void TTuner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Geometry g = Layout();
  const paint::Colors colors = paint::ColorsFor(*this);

  // Scale and value arcs.
  QPen arc_pen(colors.track, g.arc_width, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(arc_pen);
  painter.setBrush(Qt::NoBrush);
  StrokeArc(painter, g.centre, g.arc_radius, 0.0, 1.0);
  // With a range of 0..128, origin 64 and value 32, the coloured arc runs from 0.25 to 0.5. The
  // value may lie on either side of the origin, hence the min and max below.
  const double origin = range_.Fraction(arc_origin_.value_or(Minimum()));
  const double value = range_.Fraction();
  if (value != origin) {
    arc_pen.setColor(colors.accent);
    painter.setPen(arc_pen);
    StrokeArc(painter, g.centre, g.arc_radius, std::min(origin, value), std::max(origin, value));
  }
  if (arc_origin_) {
    // Mark the origin, so a knob standing on it still reads as "centred".
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.pointer);
    const double dot = g.arc_width * 0.28;
    painter.drawEllipse(OnCircle(g.centre, g.arc_radius, DegreesAt(origin)), dot, dot);
  }

  // Body: lit from above, so it reads as a knob and not as a flat disc.
  const double r = g.body_radius;
  QRadialGradient shade(g.centre - QPointF(0, r * 0.45), r * 1.6);
  shade.setColorAt(0.0, paint::Mix(colors.body, Qt::white, 0.25));
  shade.setColorAt(1.0, paint::Mix(colors.body, Qt::black, 0.18));
  painter.setPen(QPen(colors.body_edge, 1.0));
  painter.setBrush(shade);
  painter.drawEllipse(g.centre, r, r);

  if (hasFocus()) {
    painter.setPen(QPen(colors.focus, std::max(1.5, g.arc_width * 0.45)));
    painter.setBrush(Qt::NoBrush);
    // The ring sits in the gap between body and arc: the body ends at r and the arc begins about
    // 1.1 arc widths further out, so a ring at 0.8 touches neither.
    const double ring = r + g.arc_width * 0.8;
    painter.drawEllipse(g.centre, ring, ring);
  }

  // Pointer from near the middle to near the rim.
  const double degrees = DegreesAt(value);
  painter.setPen(QPen(colors.pointer, std::max(2.0, r * 0.16), Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(OnCircle(g.centre, r * 0.28, degrees), OnCircle(g.centre, r * 0.78, degrees));
}

void TTuner::FollowPointer(QPointF position) {
  const Geometry g = Layout();
  const QPointF d = position - g.centre;
  // Too near the middle the angle jitters with every pixel.
  if (std::hypot(d.x(), d.y()) < g.body_radius * 0.15) return;
  // Turns the pointer's angle into degrees clockwise from the minimum. Straight up is 90, so along
  // is 135, and 135 / 270 is the middle of the range.
  double along = kStartDegrees - std::atan2(-d.y(), d.x()) * 180.0 / std::numbers::pi;
  // The difference lies between 45 and 405, so it has to be wrapped: a pointer at -160 degrees
  // gives 385, which becomes 25.
  along = std::fmod(along + 720.0, 360.0);
  if (along <= kSweepDegrees) {
    SetValue(range_.AtFraction(along / kSweepDegrees));
  } else {
    // Here along lies in the gap between 270 and 360. The present value decides the end, not the
    // pointer's side: a knob at 100 of 0..127 goes to 127 even with the pointer at the lower left.
    SetValue(range_.Fraction() >= 0.5 ? Maximum() : Minimum());
  }
}

void TTuner::TurnByStep(int target) {
  // A step against the end of the range changes nothing, so it does not emit a begin and end
  // around no change.
  if (range_.Clamp(target) == Value()) return;
  if (turning_) {  // a key during a mouse turn joins that turn
    SetValue(target);
    return;
  }
  emit OnTurnBegin(this);
  SetValue(target);
  emit OnTurnEnd(this);
}

void TTuner::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The flag is set before the event, so IsTurning() is already true in its handlers.
  // FollowPointer comes last, so the change made by the press falls inside the turn.
  turning_ = true;
  emit OnTurnBegin(this);
  FollowPointer(event->position());
}

void TTuner::mouseMoveEvent(QMouseEvent* event) {
  if (turning_) FollowPointer(event->position());
}

void TTuner::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EndTurn();
}

void TTuner::EndTurn() {
  // Hiding or disabling may have ended the turn before the release arrives; the check keeps
  // OnTurnEnd to one per turn.
  if (!turning_) return;
  turning_ = false;
  emit OnTurnEnd(this);
}

void TTuner::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) EndTurn();
  QWidget::changeEvent(event);
}

void TTuner::hideEvent(QHideEvent* event) {
  EndTurn();
  QWidget::hideEvent(event);
}

// Qt sends this in place of the second press, so turning_ stays false and the release after it
// ends nothing. The first press has already run as a normal turn.
void TTuner::mouseDoubleClickEvent(QMouseEvent* event) {
  // Not handed on: the base class would treat the second press as a new turn.
  if (event->button() == Qt::LeftButton) emit OnDblClick(this);
}

void TTuner::keyPressEvent(QKeyEvent* event) {
  const int page = SliderSteps::Shared().StepFor(Qt::ShiftModifier);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: TurnByStep(Value() + 1); break;
    case Qt::Key_Down:
    case Qt::Key_Left: TurnByStep(Value() - 1); break;
    case Qt::Key_PageUp: TurnByStep(Value() + page); break;
    case Qt::Key_PageDown: TurnByStep(Value() - page); break;
    case Qt::Key_Home: TurnByStep(Minimum()); break;
    case Qt::Key_End: TurnByStep(Maximum()); break;
    // Returns before accept(), so that a key the knob does not use is left to the base class and
    // can travel on to the parent.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TTuner::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Fine-grained wheels send parts of a notch, which are added up: four deltas of 30 make one
  // step. Division truncates towards zero, so -150 gives one step down and leaves -30. Sideways
  // movement counts only when there is no vertical one.
  wheel_remainder_ += delta.y() != 0 ? delta.y() : delta.x();
  const int steps = wheel_remainder_ / kWheelNotch;
  wheel_remainder_ %= kWheelNotch;
  if (steps != 0) TurnByStep(Value() + steps);
  event->accept();
}

void TTuner::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TTuner::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vantel::controls
