#pragma once
// Colours and measures shared by the controls' painting, all taken from the
// widget's palette and font so the set follows light and dark themes and
// scales with the user's font size. Internal to app_controls.

#include <QColor>
#include <QPalette>

class QWidget;
class QMouseEvent;

namespace vantel::controls::paint {

// a * (1 - t) + b * t, channel by channel (alpha too).
QColor Mix(const QColor& a, const QColor& b, double t);

// Black or white, whichever reads better on the background.
QColor ReadableOn(const QColor& background);

// True when the palette's window colour is dark.
bool IsDark(const QPalette& palette);

struct Colors {
  QColor accent;     // the value: filled arcs and tracks
  QColor track;      // the empty part of arcs and tracks
  QColor body;       // knob bodies, thumbs, buttons
  QColor body_edge;  // their outline
  QColor pointer;    // the knob's pointer, arrows
  QColor focus;      // the focus ring
  QColor text;
};
// The colours for the widget in its current state (disabled ones greyed).
Colors ColorsFor(const QWidget& widget);

// The height of a line of the widget's font: the unit the controls size by.
double Em(const QWidget& widget);

// True when a release ends a click that began inside the widget.
bool IsClickRelease(const QWidget& widget, const QMouseEvent& release);

}  // namespace vantel::controls::paint
