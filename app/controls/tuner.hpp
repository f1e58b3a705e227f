#pragma once
// TTuner, the knob: a value within a minimum and a maximum, shown as an arc
// and a pointer on a 270-degree scale (minimum at the lower left, maximum at
// the lower right).
//
// Turning: while the left button is held the knob follows the pointer's
// angle; the press itself already takes the angle under the pointer.
// OnTurnBegin comes at the press, OnTurnEnd at the release. In the gap at
// the bottom the knob stays at the end it is nearer to, so a pointer passing
// under the knob does not throw the value from one end to the other. Keys
// (when focused): arrows ±1, Page Up/Down ± the Shift step of SliderSteps,
// Home/End to the ends; the mouse wheel ±1 per notch. Each key or wheel step
// is a turn of its own: OnTurnBegin, the change, OnTurnEnd.
//
// Events (the page handler names they serve, e.g. `Tuner_2ValueChange`):
//   OnValueChange  the value changed: by the user or by SetValue. Always
//                  followed by OnDispValue.                 (`…ValueChange`)
//   OnDispValue    the shown value changed (after OnValueChange, or alone
//                  through ShowValue).                      (`…DispValue`)
//   OnDblClick     left double-click on the knob.           (`…DblClick`)
//   OnTurnBegin / OnTurnEnd  a turn by the user begins / ends.

#include <QWidget>
#include <optional>

#include "app/controls/bounded_value.hpp"

namespace vantel::controls {

class TTuner : public QWidget {
  Q_OBJECT

 public:
  explicit TTuner(QWidget* parent = nullptr);

  int Minimum() const { return range_.Minimum(); }
  int Maximum() const { return range_.Maximum(); }
  int Value() const { return range_.Value(); }
  // A value pushed into the new range runs OnDispValue only: changing the
  // range never counts as the user's change.
  void SetRange(int minimum, int maximum);
  void SetMinimum(int minimum) { SetRange(minimum, std::max(minimum, Maximum())); }
  void SetMaximum(int maximum) { SetRange(std::min(Minimum(), maximum), maximum); }

  // Clamps into the range; when the value changes: OnValueChange, then
  // OnDispValue. Assigning the value it already has runs nothing.
  void SetValue(int value);
  // Clamps into the range and runs OnDispValue alone (also when the value
  // stays), so nothing that listens to changes is triggered.
  void ShowValue(int value);

  // The value the coloured arc starts from (default: the minimum). A
  // panning knob draws from its centre with SetArcOrigin(64).
  void SetArcOrigin(std::optional<int> origin);

  // Free number for shared handlers (the Keyboard page's knobs: 1000 + index).
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  bool IsTurning() const { return turning_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnValueChange(vantel::controls::TTuner* sender, int value);
  void OnDispValue(vantel::controls::TTuner* sender, int value);
  void OnDblClick(vantel::controls::TTuner* sender);
  void OnTurnBegin(vantel::controls::TTuner* sender);
  void OnTurnEnd(vantel::controls::TTuner* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Geometry {
    QPointF centre;
    double arc_radius = 0;
    double arc_width = 0;
    double body_radius = 0;
  };
  Geometry Layout() const;
  void FollowPointer(QPointF position);
  // A change by key or wheel: a whole turn around one step.
  void TurnByStep(int target);
  // Ends a mouse turn: at the release, or when the knob is hidden or
  // disabled in the middle of it (the release would never come).
  void EndTurn();

  BoundedValue range_;
  std::optional<int> arc_origin_;
  int tag_ = 0;
  bool turning_ = false;
  int wheel_remainder_ = 0;
};

}  // namespace vantel::controls
