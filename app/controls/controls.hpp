#pragma once
// The program's custom controls (namespace vantel::controls), all Qt
// widgets painted with the palette and font, so they follow light and dark
// themes and the user's font size.
//
// Events are Qt signals named after the handlers the pages give them:
// a handler "<control><event>" connects to the signal "On<event>". Every
// signal passes the control first, so one handler can serve several
// controls and tell them apart by Tag() (knobs 1000 + index, NRPN sliders
// 2000 + index).
//
//   control        handler name in a page         signal
//   TTuner         Tuner_2ValueChange             OnValueChange
//                  (display of a value)           OnDispValue
//                  Tuner_2DblClick                OnDblClick
//                  (begin / end of a turn)        OnTurnBegin, OnTurnEnd
//   TNewSlider     Slider0ValueChange, SlShiftClick, sLBendValueChange
//                                                 OnValueChange
//                  Slider0DispValue, SSplitDispValue
//                                                 OnDispValue
//                  Slider0SlideBegin              OnSlideBegin
//                  SlideRValSlideEnd, slExtraSlideEnd
//                                                 OnSlideEnd
//                  Slider0ThumbDblClick           OnThumbDblClick
//                  Slider0MouseDown               OnMouseDown
//   TSpinEd        SpinChanValueChange, SpinOctaveChange, UpOctChangeValue,
//                  "both value events" (SBanknoUpClick, SUBankChange,
//                  SpinRValExit) — connect once   OnValueChange
//   TSpinBtn       SGainUpClick, SGainDownClick   OnUpClick, OnDownClick
//   ToaGauge       RAMGaugeDblClick               OnDblClick
//   TDragGauge     GMIDFileStartDrag, GMIDFileEndDrag
//                                                 OnStartDrag, OnEndDrag
//                  (value while dragging)         OnChange
//   TcheckList     RListChange (a click)          OnClick
//                  ChnListMouseDown               OnMouseDown
//                  (double-click, check box)      OnDblClick, OnClickCheck
//   TGraphicPanel, TLabel3D, TLabelEffect
//                  UpperKeybClick (Panel1, LKeys) OnClick, OnDblClick
//
// The value contract of knob and slider: SetValue(v) keeps v within the
// range and, when the value changes, runs OnValueChange and then
// OnDispValue; ShowValue(v) ("without running the change handler") runs
// OnDispValue alone. The spin edit has SetValue (OnValueChange) and
// ShowValue (no event); gauges only show.
//
// The steps of a slider's track press come from SliderSteps::Shared(),
// which the program fills from its settings at start.

#include "app/controls/check_list.hpp"
#include "app/controls/gauge.hpp"
#include "app/controls/graphic_panel.hpp"
#include "app/controls/label_3d.hpp"
#include "app/controls/label_effect.hpp"
#include "app/controls/new_slider.hpp"
#include "app/controls/slider_steps.hpp"
#include "app/controls/spin_btn.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/controls/tuner.hpp"
