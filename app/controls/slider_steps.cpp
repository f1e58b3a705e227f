#include "app/controls/slider_steps.hpp"

#include <algorithm>

namespace vantel::controls {

int SliderSteps::StepFor(Qt::KeyboardModifiers modifiers) const {
  int step = 1;
  // Checked in rising precedence, so the last match wins.
  if (modifiers & Qt::ShiftModifier) step = shift_click;
  if (modifiers & Qt::AltModifier) step = alt_click;
  if (modifiers & Qt::ControlModifier) step = ctrl_click;
  return std::max(step, 1);
}

SliderSteps& SliderSteps::Shared() {
  static SliderSteps steps;
  return steps;
}

}  // namespace vantel::controls
