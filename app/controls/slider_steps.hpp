#pragma once
// How far one press on a slider's track moves the value. The program fills
// the shared instance from its settings at start; the controls only read it,
// so no control ever opens a settings file.

#include <QtCore/qnamespace.h>

namespace vantel::controls {

struct SliderSteps {
  int shift_click = 12;
  int alt_click = 2;
  int ctrl_click = 5;

  // The step for a track press made with these modifiers: 1 without any.
  // With several held, Ctrl beats Alt and Alt beats Shift. A step below 1
  // counts as 1, so a press never moves the thumb away from the pointer.
  int StepFor(Qt::KeyboardModifiers modifiers) const;

  // The one instance every slider reads. Filled and read on the GUI thread.
  static SliderSteps& Shared();
};

}  // namespace vantel::controls
