// TfrmPiano as the Keyboard page's view and as the window the activation and
// the synthesizer bracket work with, and what the Sounds page reaches of it.
// Every setter only shows: no control's handler runs from here.

#include <QSignalBlocker>

#include "app/controls/widget_text.hpp"
#include "app/shell/glyphs.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "engine/notevia.hpp"
#include "platform/hook/keyboard_hook.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::shell {

namespace {

using controls::FromCp1252;

}  // namespace

// The numeric controls are set through their own ShowValue. The plain Qt widgets further down need
// a QSignalBlocker instead, because their setters emit change signals.
void TfrmPiano::SetSpinOctave(int octave) { KeyboardPage->SpinOctave->ShowValue(octave); }
void TfrmPiano::SetSpinPbSenz(int semitones) { KeyboardPage->SpinPbSenz->ShowValue(semitones); }
void TfrmPiano::SetSLBend(int value) { KeyboardPage->sLBend->ShowValue(value); }
void TfrmPiano::SetSNVel(int velocity) { KeyboardPage->SNVel->ShowValue(velocity); }
void TfrmPiano::SetNVel(std::string_view text) { KeyboardPage->NVel->setText(FromCp1252(text)); }
void TfrmPiano::SetSpinChan(int channel_number) { KeyboardPage->SpinChan->ShowValue(channel_number); }
// Moves only the display. A caller that also wants the bank change carried out calls the
// controller's SUBankChange next, as LoadPresetForKeyboard does.
void TfrmPiano::SetSUBank(int bank) { KeyboardPage->SUBank->ShowValue(bank); }

// Selecting a row here does not run the program change, since the list's signals are blocked until
// return. MidiInLinks::SelectProgramLine therefore calls UInstrChange itself afterwards.
void TfrmPiano::SetUInstrSelection(int line) {
  const QSignalBlocker blocked(KeyboardPage->UInstr);
  KeyboardPage->UInstr->setCurrentRow(line);
  // A line of -1 or past the end leaves no current item, so there is nothing to scroll to.
  if (QListWidgetItem* item = KeyboardPage->UInstr->currentItem()) KeyboardPage->UInstr->scrollToItem(item);
}

// Reads the kept copy rather than the widget, so the caller gets the text as it was handed in,
// before FromCp1252. A line of -1, the row when nothing is selected, gives an empty string.
std::string TfrmPiano::UInstrLine(int line) const {
  if (line < 0 || line >= int(program_lines_.size())) return {};
  return program_lines_[std::size_t(line)];
}

// Replaces the kept lines and the visible list together. Row n must stay the same program in both,
// because UInstrLine looks up a widget row in program_lines_.
void TfrmPiano::SetProgramList(const std::vector<std::string>& lines) {
  program_lines_ = lines;
  QListWidget* list = KeyboardPage->UInstr;
  const QSignalBlocker blocked(list);
  // Must be read before clear(), which drops the current row. With row 12 selected, a new list of
  // 128 lines gets row 12 back, while one of 10 lines ends up with no selection.
  const int selected = list->currentRow();
  list->clear();
  for (const std::string& line : lines) list->addItem(FromCp1252(line));
  list->setCurrentRow(selected);
}

void TfrmPiano::SetBInstClearEnabled(bool enabled) { KeyboardPage->BInstClear->setEnabled(enabled); }

// An index outside 0 to kControllerCount - 1 is ignored, as is one for which the page has no knob.
void TfrmPiano::SetKnob(int index, int value) {
  if (index < 0 || index >= keyboard::kControllerCount) return;
  if (controls::TTuner* knob = KeyboardPage->Tuner(index)) knob->ShowValue(value);
}

bool TfrmPiano::CPedalChecked() const { return KeyboardPage->CPedal->isChecked(); }

void TfrmPiano::SetCPedal(bool checked) {
  const QSignalBlocker blocked(KeyboardPage->CPedal);
  KeyboardPage->CPedal->setChecked(checked);
}

void TfrmPiano::SetLKeys(std::string_view text) { KeyboardPage->LKeys->SetCaption(FromCp1252(text)); }
// The text is stored even when there is no NrpnPage to show it, so the latest value is not lost.
// SetLCChan works the same way.
void TfrmPiano::SetLKeys2(std::string_view text) {
  lkeys2_text_ = std::string(text);
  if (NrpnPage) NrpnPage->SetLKeys2Text(text);
}
void TfrmPiano::SetLCChan(std::string_view text) {
  lcchan_text_ = std::string(text);
  if (NrpnPage) NrpnPage->SetLCChanText(text);
}
void TfrmPiano::SetLRedir(std::string_view text) { KeyboardPage->LRedir->setText(FromCp1252(text)); }

void TfrmPiano::SetSeleKeybGlyph(std::string_view resource) {
  // A string_view need not end in a null, so the length is passed along with the pointer.
  const QString name = QString::fromLatin1(resource.data(), qsizetype(resource.size()));
  KeyboardPage->SeleKeyb->setIcon(QIcon(KeyboardGlyph(name, 28, devicePixelRatioF())));
}

void TfrmPiano::SetSeleKeyb2Glyph(std::string_view resource) {
  if (!NrpnPage) return;
  const QString name = QString::fromLatin1(resource.data(), qsizetype(resource.size()));
  NrpnPage->SeleKeyb2->setIcon(QIcon(KeyboardGlyph(name, 28, devicePixelRatioF())));
}

int TfrmPiano::SelectedOutputEntry() const { return LMidiDevs->currentIndex(); }

// Index -1 means no entry is selected. The output change handler stays silent, so the device in
// use is not switched by this.
void TfrmPiano::ClearOutputSelection() {
  const QSignalBlocker blocked(LMidiDevs);
  LMidiDevs->setCurrentIndex(-1);
}

void TfrmPiano::ShowNrpnSliders(const keyboard::NrpnValues& values) {
  if (nrpn_) nrpn_->ShowNrpnSliders(values);
}

void TfrmPiano::ClearCNRPNSSelection() {
  if (nrpn_) nrpn_->ClearCNRPNSSelection();
}

void TfrmPiano::ShowOutputDeviceError(std::string_view text) { dialogs_.Show(text, dialogs::MessageKind::Error); }

// An entry past the end clears the selection: with 3 devices listed, entry 2 is selected but entry
// 3 becomes -1. Only the display moves; RunOutputChange is the separate step that acts on it.
void TfrmPiano::SelectOutputEntry(int entry) {
  const QSignalBlocker blocked(LMidiDevs);
  LMidiDevs->setCurrentIndex(entry < LMidiDevs->count() ? entry : -1);
}

void TfrmPiano::RunOutputChange() { controller_->LMidiDevsChange(); }
void TfrmPiano::SetBackgroundPlay(bool on) { controller_->SetBackgroundPlay(on); }
bool TfrmPiano::ScrollLockOn() const { return hook::ScrollLockOn(); }
void TfrmPiano::ResendAfterSynthBracket() { controller_->ResendAfterSynthBracket(); }

// ---- The Sounds page's links ------------------------------------------------------

const keyboard::KeyboardState& TfrmPiano::SoundsLinks::Keyboards() const { return window_.state_.keyboards; }
void TfrmPiano::SoundsLinks::SendKeyboardPrograms(bool with_bank_select) {
  window_.controller_->SendKeyboardPrograms(with_bank_select);
}

int TfrmPiano::SoundsLinks::SelectedOutputEntry() const { return window_.SelectedOutputEntry(); }
void TfrmPiano::SoundsLinks::EndMidi() { window_.services_.keyboard_engine.EndMidi(); }
void TfrmPiano::SoundsLinks::LMidiDevsChange() { window_.controller_->LMidiDevsChange(); }
bool TfrmPiano::SoundsLinks::MidiOpen() const { return notevia::MidiOpen(); }
void TfrmPiano::SoundsLinks::MidiSysEx(std::span<const std::uint8_t> message) { notevia::MidiSysEx(message); }

dialogs::Answer TfrmPiano::SoundsLinks::MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                                            dialogs::Buttons buttons) {
  return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
}
std::optional<std::string> TfrmPiano::SoundsLinks::ChooseFile(const dialogs::FileRequest& request) {
  return window_.dialogs_.ChooseFile(request);
}

// Answers from the kept lines, which SetProgramList fills along with the widget.
bool TfrmPiano::SoundsLinks::ProgramListEmpty() const { return window_.program_lines_.empty(); }
// Goes through the window's own setter so that program_lines_ and the list stay in step and the
// selected row is kept.
void TfrmPiano::SoundsLinks::SetProgramList(const std::vector<std::string>& lines) { window_.SetProgramList(lines); }
int TfrmPiano::SoundsLinks::UInstrIndex() const { return window_.KeyboardPage->UInstr->currentRow(); }
void TfrmPiano::SoundsLinks::SetUInstrSelection(int line) { window_.SetUInstrSelection(line); }
void TfrmPiano::SoundsLinks::SetBInstClearEnabled(bool enabled) { window_.SetBInstClearEnabled(enabled); }
int TfrmPiano::SoundsLinks::SUBankValue() const { return int(window_.KeyboardPage->SUBank->Value()); }

void TfrmPiano::SoundsLinks::SetRAMGauge(int maximum, int value) {
  if (window_.RAMGauge == nullptr) return;
  // The range goes first, so that the value is set against the new maximum and not the previous
  // one.
  window_.RAMGauge->SetRange(0, maximum);
  window_.RAMGauge->SetValue(value);
}

}  // namespace vantel::shell
