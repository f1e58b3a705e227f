#pragma once

// What the NRPN page's logic needs of the rest of the program, each through
// a small interface: the MIDI output (NrpnOutput; NoteviaNrpnOutput is the
// real one), the page's controls (NrpnView, the page widget), the dialogs,
// and the Keyboard page's reset.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/message_box.hpp"

namespace vantel::nrpn {

class CcForm;

// The three sends of the page. Callers keep channels in 0..15, controller
// values in 0..127 and parameter values in -8192..8191.
class NrpnOutput {
 public:
  virtual ~NrpnOutput() = default;
  // MIDIMSG(11, channel, controller, value).
  virtual void Controller(int channel, int controller, int value) = 0;
  // AWE32NRPN: controller 99 = 127, 98 = parameter, then the data entry.
  virtual void Nrpn(int channel, int parameter, int value) = 0;
  // AWE32DATAENTRY: controllers 6 and 38 with value + 8192.
  virtual void DataEntry(int channel, int value) = 0;
};

// The calls go to libnotevia.so's exports as they are.
class NoteviaNrpnOutput final : public NrpnOutput {
 public:
  void Controller(int channel, int controller, int value) override;
  void Nrpn(int channel, int parameter, int value) override;
  void DataEntry(int channel, int value) override;
};

// The page's controls. Every setter only shows: no control's handler runs
// from here. Names are Windows-1252 text.
class NrpnView {
 public:
  virtual ~NrpnView() = default;

  // Slider i (0..11): LName<i> and the slider's range.
  virtual void ShowSliderParameter(int slider, std::string_view name, int minimum, int maximum) = 0;
  // Slider i at `position` (ShowValue: nothing runs) and LValue<i>.
  virtual void ShowSliderValue(int slider, int position, std::string_view label) = 0;

  // CNRPNS, the saved sets (in file order).
  virtual std::vector<std::string> SetNames() const = 0;
  virtual void SetSetNames(const std::vector<std::string>& names) = 0;
  virtual int SetIndex() const = 0;         // -1: none selected
  virtual void SetSetIndex(int index) = 0;  // -1: none
  virtual void AddSet(std::string_view name) = 0;
  virtual void SetSetText(int index, std::string_view name) = 0;
  virtual void RemoveSet(int index) = 0;

  // cbNRPN: the catalogue, nothing selected; LDErange.
  virtual void FillConversionList(const std::vector<std::string>& names) = 0;
  virtual void ShowDeRange(std::string_view text) = 0;

  // cbConvert and cbNRPN together; CkCCTable; BConv.
  virtual void SetConvertControlsEnabled(bool enabled) = 0;
  virtual void SetCkCCTableEnabled(bool enabled) = 0;
  virtual void SetCkCCTableChecked(bool checked) = 0;
  virtual void SetBConvEnabled(bool enabled) = 0;
};

// The dialogs service as the page uses it.
class NrpnDialogs {
 public:
  virtual ~NrpnDialogs() = default;
  // The NRPN set messages and the page's errors: capture suspended while
  // the box is shown.
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // A question with capture left as it is (TCCForm's "clear all").
  virtual dialogs::Answer AskKeepingCapture(std::string_view text, dialogs::MessageKind kind,
                                            dialogs::Buttons buttons) = 0;
  // The chooser TfrmNRPNs over `names` with the first selected, capture
  // left as it is: the line chosen with OK, nothing after Cancel.
  virtual std::optional<std::size_t> ChooseNrpn(const std::vector<std::string>& names) = 0;
  // TCCForm over `form`, modal, capture left as it is: true when it closed
  // with Ok.
  virtual bool EditConversions(CcForm& form) = 0;
};

// The Keyboard page's keyboard reset (its bLResetClick), which "Reset all"
// runs. It shows the cleared values on the sliders through the main
// window, which hands them to NrpnController::ShowNrpnSliders.
class KeyboardReset {
 public:
  virtual ~KeyboardReset() = default;
  virtual void ResetKeyboard() = 0;
};

}  // namespace vantel::nrpn
