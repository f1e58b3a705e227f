// The "MIDI fx" notebook of the main window: the Pseudo-Echo,
// Chords/Patterns and Arpegg pages, their shared "Reset" and saved-settings
// menu, the links between the three, and their steps in start-up, keyboard
// changes and shutdown.

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "app/shell/keyboard/gm_names.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "app/shell/window_sink.hpp"
#include "engine/message_numbers.hpp"
#include "platform/fs/dos_path.hpp"

namespace vantel::shell {

namespace {

using controls::Named;

constexpr std::array<const char*, 3> kMidiFxPageCaptions{"Pseudo-Echo", "Chords/Patterns", "Arpegg"};

// The recorder's window: the notes the engine records reach it as
// RecordNoteNotify (2026) while it is registered.
class RecorderWindow final : public fxpages::chords::RecordNoteWindow {
 public:
  explicit RecorderWindow(std::function<void(int)> on_note)
      : sink_([](const win::Message&) { return 0; },
              [on_note = std::move(on_note)](const win::Message& message) {
                if (message.message == engine::ToNumber(engine::WindowMessage::RecordNoteNotify)) {
                  on_note(message.wParam);
                }
              }) {}
  std::uint16_t Handle() const override { return sink_.Handle(); }

 private:
  QtWindowSink sink_;
};

}  // namespace

// ---- Creation ----------------------------------------------------------------------

void TfrmPiano::CreateChordsLogic() {
  chords_ = std::make_unique<fxpages::chords::ChordsController>(fxpages::chords::ChordsParts{
      chords_engine_, state_.keyboards, fx_page_links_, name_asker_, fx_target_dialog_, recorder_});
}

QWidget* TfrmPiano::BuildMidiFxNotebook(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* inner = new QVBoxLayout(widget);
  inner->setContentsMargins(6, 6, 6, 6);
  TabMIDIFx = Named(new QTabWidget(widget), "TabMIDIFx");
  EchoPage = new fxpages::echo::TEchoPage(TabMIDIFx);
  ChordsPage = new fxpages::chords::TChordsPage(*chords_, TabMIDIFx);
  ArpeggPage = new fxpages::arpegg::TArpeggPage(TabMIDIFx);
  const std::array<QWidget*, 3> pages{EchoPage, ChordsPage, ArpeggPage};
  for (std::size_t i = 0; i < pages.size(); ++i) TabMIDIFx->addTab(pages[i], tr(kMidiFxPageCaptions[i]));
  inner->addWidget(TabMIDIFx, 1);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  BERefresh = Named(new QPushButton(tr("Reset"), widget), "BERefresh");
  BERefresh->setToolTip(tr("Stop all notes and resend patches"));
  row->addWidget(BERefresh);
  inner->addLayout(row);
  MtoysPop = Named(new fxpages::TMtoysPop(this), "MtoysPop");
  return widget;
}

void TfrmPiano::CreateMidiFxPages() {
  echo_ = std::make_unique<fxpages::echo::EchoController>(fxpages::echo::EchoParts{
      *EchoPage, EchoPage->SavedView(), echo_engine_, state_.keyboards, fx_page_links_, fx_target_dialog_,
      name_asker_, fx_page_links_, fs::ToNative(fs::ProgramDir())});
  arpegg_ = std::make_unique<fxpages::arpegg::ArpeggController>(arpegg_engine_, *ArpeggPage, state_.keyboards);
  chords_saved_ = std::make_unique<fxpages::SavedSettings>(
      fxpages::SavedSettingsKind{store::kPatternFile, "Save Chord/Pattern settings"}, ChordsPage->SavedView(), *chords_,
      fs::ToNative(fs::ProgramDir()), name_asker_, fx_page_links_);

  echo_->SetChordLink(chords_.get());
  echo_->SetArpeggioLink(arpegg_.get());
  chords_->ConnectEcho(echo_.get());
  chords_->ConnectNoteLength(arpegg_.get());
  arpegg_->SetLinks({chords_.get(), chords_.get()});

  EchoPage->Connect(*echo_);
  ArpeggPage->Connect(*arpegg_);
  MtoysPop->Attach(EchoPage->cmbESaved, echo_->Saved());
  MtoysPop->Attach(ChordsPage->SavedList(), *chords_saved_);
  connect(ChordsPage, &fxpages::chords::TChordsPage::CmbCSavedChange, this, [this] { chords_saved_->Choose(); });
  connect(BERefresh, &QPushButton::clicked, this, [this] { echo_->BRefreshClick(); });
}

// ---- Start-up ------------------------------------------------------------------------

// The Chords/Patterns page's CmbCSaved from PATT.DAT and the Pseudo-Echo
// page's cmbESaved from PSECHO.DAT.
void TfrmPiano::FillEffectPresetLists() {
  chords_saved_->Fill();
  echo_->FillSavedList();
}

// The three MIDI effects follow the upper keyboard's channel, the patterns
// are loaded, and the pages' labels show their source channels.
void TfrmPiano::SetupMidiFxPages() {
  arpegg_->FollowUpperKeyboard();
  chords_->FollowUpperKeyboard();
  chords_->LoadPatterns(*state_.settings_file);
  echo_->FollowUpperKeyboard();
}

// The pseudo-echo's channel table gets its start values.
void TfrmPiano::SetEchoChannelTableStartValues() { echo_->StartEchoTable(); }

// ---- The keyboards -------------------------------------------------------------------

// In this order: the arpeggiator and the chord source follow first, so that
// the echo sees where the chord target is now.
void TfrmPiano::PageCollaborators::EffectsFollowChannel(keyboard::KeyboardId, int old_channel, int new_channel) {
  window_.arpegg_->FollowKeyboardChannel(old_channel, new_channel);
  window_.chords_->FollowKeyboardChannel(old_channel, new_channel);
  window_.echo_->EffectsFollowChannel(old_channel, new_channel);
}

void TfrmPiano::PageCollaborators::RebuildEchoTableIfSource(int channel) {
  window_.echo_->KeyboardProgramChanged(channel);
}

// ---- Shutdown ------------------------------------------------------------------------

// The patterns written to [Patterns] (the page says so when it cannot).
void TfrmPiano::SavePatterns() {
  if (state_.settings_file) chords_->SavePatterns(*state_.settings_file);
}

// ---- What the pages reach --------------------------------------------------------------

std::string TfrmPiano::FxLinks::ProgramName(int bank, int program) const {
  if (window_.sounds_) return window_.sounds_->ListedProgramName(bank, program).name;
  if (program < 0 || program >= keyboard::kProgramCount) return {};
  return std::string(keyboard::GeneralMidiProgramNames()[std::size_t(program)]);
}

std::vector<std::string> TfrmPiano::FxLinks::ProgramList(int bank) const {
  if (window_.sounds_) return window_.sounds_->ProgramLines(bank);
  return keyboard::GeneralMidiProgramList();
}

std::unique_ptr<fxpages::chords::RecordNoteWindow> TfrmPiano::FxLinks::OpenRecordWindow(
    std::function<void(int)> on_note) {
  return std::make_unique<RecorderWindow>(std::move(on_note));
}

}  // namespace vantel::shell
