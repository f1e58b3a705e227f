// The Sounds page's MIDI file player and the PlayScript editor in the main
// window: the media player control plays to the card's MIDI device (or the
// mapper) and its voice channel, its notifications come back through a
// window of its own, and PlayScripts' MCI command strings name the
// editor's window as their callback window.

#include <QApplication>
#include <QLayout>

#include "app/controls/wait_cursor.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "engine/notevia.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/media/smf/midi_sink.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::shell {

namespace {

class PlayerBusyCursor final : public player::BusyScope {
  controls::WaitCursor cursor_;
};

}  // namespace

void TfrmPiano::CreatePlayer() {
  player_sink_ = std::make_unique<QtWindowSink>([](const win::Message&) { return 0; },
                                                [this](const win::Message& message) {
                                                  if (message.message == media::kMmMciNotify && PlayerStrip) {
                                                    PlayerStrip->HandleNotifyMessage(message);
                                                  }
                                                });
  mci_sink_ = std::make_unique<QtWindowSink>([](const win::Message&) { return 0; },
                                             [this](const win::Message& message) {
                                               if (DlgPlay) DlgPlay->HandleMciNotify(message);
                                             });
  media::MediaOutputs outputs;
  // The card's own MIDI device, as found at start-up; else the mapper.
  outputs.open_midi = [this](std::string* reason) -> std::unique_ptr<media::MidiSink> {
    const std::int32_t device = state_.flags.awe_out_device >= 0 ? state_.flags.awe_out_device : mm::kMidiMapper;
    return media::MmMidiSink::Open(device, reason);
  };
  outputs.wave = &card_wave_sink_;
  mci_ = std::make_unique<media::MciInterpreter>(outputs);
  mci_link_ = std::make_unique<player::MciInterpreterLink>(*mci_, [this] { return mci_sink_->Handle(); });
  media_player_ = std::make_unique<media::MediaPlayer>(outputs, player_sink_->Handle(), player_events_);
  media_control_ = std::make_unique<player::MediaPlayerControl>(*media_player_);

  PlayerStrip = new player::TPlayerStrip(SoundsPage->PlayerArea);
  SoundsPage->PlayerArea->layout()->addWidget(PlayerStrip);
  PlayerLinks& links = player_links_;
  player_ = std::make_unique<player::PlayerController>(
      player::PlayerParts{*media_control_, *PlayerStrip, links, links, links, links, links, links, links, links,
                          *mci_link_, editor_launcher_, links, *state_.settings_file, state_.driver_settings});
  player_events_.Attach(player_.get());
  PlayerStrip->Connect(*player_, *media_control_);

  script_editor_ =
      std::make_unique<playscript::PlayScriptEditor>(playscript::PlayScriptEditorParts{links, links, links, links});
  DlgPlay = new playscript::TDlgPlay(*script_editor_, this);
}

// First thing at shutdown: nothing plays into a card being handed back,
// and the windows go before the logic they show.
void TfrmPiano::ClosePlayer() {
  if (!player_) return;
  player_events_.Attach(nullptr);
  media_player_->Close();
  mci_->SendString("close all", nullptr, 0);
  delete DlgPlay;
  delete PlayerStrip;
}

bool TfrmPiano::RunPlayScript(const std::filesystem::path& native_script) {
  if (!PlayerStrip) return false;
  std::string dos_path;
  try {
    dos_path = fs::ToDos(std::filesystem::absolute(native_script));
  } catch (const std::exception& error) {
    dialogs_.MessageBoxNoCapture("Cannot open " + text::Utf8ToCp1252Lossy(native_script.string()) + ":\r" +
                                     text::Utf8ToCp1252Lossy(error.what()),
                                 dialogs::MessageKind::Error);
    return false;
  }
  SelectPage(kSoundsPage);
  return PlayerStrip->StartScript(dos_path);
}

// ---- What the Sounds page reaches ------------------------------------------------------

void TfrmPiano::SoundFileLinks::EditExternally(std::string_view dos_path) {
  if (window_.player_) window_.player_->EditSelectedFile(dos_path);
}

void TfrmPiano::SoundFileLinks::ShowPlayScriptEditor() {
  if (!window_.DlgPlay) return;
  window_.DlgPlay->show();
  window_.DlgPlay->raise();
  window_.DlgPlay->activateWindow();
}

// ---- What the player, its scripts and the editor reach ------------------------------------

bool TfrmPiano::PlayerLinks::UseAweMan() const { return notevia::UseAweMan(); }

void TfrmPiano::PlayerLinks::Restore() {
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

sounds::LoadResult TfrmPiano::PlayerLinks::LoadFileIntoBank(int bank, std::string_view dos_path) {
  if (!window_.sounds_) return {};
  return window_.sounds_->LoadFileIntoBank(bank, dos_path);
}

void TfrmPiano::PlayerLinks::SelectUserEmulation() {
  if (!window_.sounds_ || !window_.SoundsPage) return;
  window_.SoundsPage->SetSelectSynIndex(sounds::kUserEmulation);
  window_.sounds_->SelectSynChange();
}

// The export says false when the manager is open already: a version that
// comes back tells the two apart.
bool TfrmPiano::PlayerLinks::OpenAweMan() {
  lifecycle::ShellEngine& engine = window_.services_.engine;
  return engine.OpenAweMan() || engine.AweGetVer() != 0;
}

sysex::SyxReadStatus TfrmPiano::PlayerLinks::ApplyEffectFile(const std::filesystem::path& native_file) {
  if (!window_.fx_manager_) return sysex::SyxReadStatus::CannotOpen;
  return window_.fx_manager_->ApplyEffectFile(native_file);
}

bool TfrmPiano::PlayerLinks::MixerSetGain(int factor) {
  return window_.mixer_ && window_.mixer_->AssignGain(factor);
}

// The controls are in the Mixer page's own order.
void TfrmPiano::PlayerLinks::SetMixerControl(player::MixerControl control, int value) {
  if (window_.mixer_) window_.mixer_->AssignSlider(static_cast<mixer::MixerSlider>(control), value);
}

std::unique_ptr<player::BusyScope> TfrmPiano::PlayerLinks::ShowBusyCursor() {
  return std::make_unique<PlayerBusyCursor>();
}

std::optional<playscript::MixerValues> TfrmPiano::PlayerLinks::CurrentMixerValues() const {
  if (!window_.mixer_) return std::nullopt;
  const mixer::MixerValues& shown = window_.mixer_->Values();
  playscript::MixerValues values;
  values.MixerGetGain = shown.gain;
  values.SldMaster = shown[mixer::MixerSlider::Master];
  values.sldTreble = shown[mixer::MixerSlider::Treble];
  values.sldBass = shown[mixer::MixerSlider::Bass];
  values.sldDAC = shown[mixer::MixerSlider::Dac];
  values.SldMidi = shown[mixer::MixerSlider::Midi];
  values.STreble = shown[mixer::MixerSlider::DigitalTreble];
  values.SBass = shown[mixer::MixerSlider::DigitalBass];
  values.SLineIn = shown[mixer::MixerSlider::LineIn];
  values.SCD = shown[mixer::MixerSlider::CD];
  return values;
}

std::vector<std::string> TfrmPiano::PlayerLinks::ScriptLines() const {
  return window_.player_ ? window_.player_->ScriptLines() : std::vector<std::string>();
}

}  // namespace vantel::shell
