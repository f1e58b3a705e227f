#pragma once
// TNewSlider, the slider: a value within a minimum and a maximum on a
// horizontal or vertical track (vertical sliders have their maximum at the
// top, like a mixer's faders).
//
// Mouse: a left press on the thumb drags it; the thumb follows the pointer
// until the release. A left press on the track beside the thumb moves the
// value towards the press by one step — 1, or SliderSteps::Shared()'s step
// for the modifiers held at the press (Ctrl beats Alt beats Shift) — and
// repeats that step while the button stays down and the thumb has not yet
// reached the pointer: first after kFirstRepeatDelayMs, then every
// kRepeatIntervalMs. Both kinds of press are a slide: OnSlideBegin at the
// press (before the first change), OnSlideEnd at the release.
// Keys (when focused): arrows ±1, Page Up/Down ± the Shift step, Home/End to
// the ends; the wheel ±1 per notch. Each key or wheel step is a slide of its
// own (OnSlideBegin, the change, OnSlideEnd), so pages that act only at the
// end of a slide see keyboard changes too.
//
// Events (and the page handler names they serve, e.g. `Slider0ValueChange`):
//   OnValueChange    the value changed: by the user or by SetValue. Always
//                    followed by OnDispValue.            (`…ValueChange`)
//   OnDispValue      the shown value changed (after OnValueChange, or alone
//                    through ShowValue).                 (`…DispValue`)
//   OnSlideBegin     a slide begins.                     (`…SlideBegin`)
//   OnSlideEnd       a slide ends.                       (`…SlideEnd`)
//   OnThumbDblClick  left double-click anywhere on the slider.
//                                                        (`…ThumbDblClick`)
//   OnMouseDown      any mouse button pressed (before the slider acts on
//                    it), e.g. the right button that opens a chooser.
//                                                        (`…MouseDown`)

#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/controls/bounded_value.hpp"

namespace vantel::controls {

class TNewSlider : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

  explicit TNewSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  Qt::Orientation Orientation() const { return orientation_; }
  void SetOrientation(Qt::Orientation orientation);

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

  // The value the coloured part of the track starts from (default: the
  // minimum); e.g. the middle for a pitch bend or a pitch shift.
  void SetFillOrigin(std::optional<int> origin);

  // Free number for shared handlers (the NRPN page's sliders: 2000 + index).
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  bool IsSliding() const { return sliding_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnValueChange(vantel::controls::TNewSlider* sender, int value);
  void OnDispValue(vantel::controls::TNewSlider* sender, int value);
  void OnSlideBegin(vantel::controls::TNewSlider* sender);
  void OnSlideEnd(vantel::controls::TNewSlider* sender);
  void OnThumbDblClick(vantel::controls::TNewSlider* sender);
  void OnMouseDown(vantel::controls::TNewSlider* sender, Qt::MouseButton button,
                   Qt::KeyboardModifiers modifiers, QPoint position);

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
  enum class Press { None, Thumb, Track };

  // Positions along the track in pixels, measured from the thumb's centre
  // at the minimum towards the maximum.
  struct Geometry {
    QRectF area;
    double thumb = 0;   // diameter of the thumb
    double length = 0;  // distance the thumb's centre travels
  };
  Geometry Layout() const;
  double Along(const Geometry& g, QPointF position) const;
  QPointF PointAt(const Geometry& g, double along) const;
  double ThumbAlong(const Geometry& g) const { return range_.Fraction() * g.length; }

  void RepeatTrackStep();
  // One step towards the pointer; false once the thumb has reached it or
  // the value cannot move further.
  bool StepTowardsPointer();
  // A change by key or wheel: a whole slide around one step.
  void SlideByStep(int target);
  // Ends a mouse slide: at the release, or when the slider is hidden or
  // disabled in the middle of it (the release would never come).
  void EndSlide();

  Qt::Orientation orientation_;
  BoundedValue range_;
  std::optional<int> fill_origin_;
  int tag_ = 0;
  bool sliding_ = false;
  Press press_ = Press::None;
  double grab_offset_ = 0;     // pointer minus thumb centre when the thumb was taken
  double track_pointer_ = 0;   // where the pointer is while the track repeats
  int track_direction_ = 0;    // +1 towards the maximum, -1 towards the minimum
  int track_step_ = 1;
  int wheel_remainder_ = 0;
  QTimer repeat_timer_;
};

}  // namespace vantel::controls
