#pragma once

// TfrmPiano, the main window: the output list, the capture check box and the
// memory gauge above the notebook AWEBook with its six pages. It runs the
// program's life cycle: creation settles the mode and restores the previous
// run (FormCreate), the first showing sets up the MIDI inputs (FormShow),
// the application's activation, deactivation, minimising and restoring
// share the card with other programs, page changes are refused in reduced
// mode, and destruction hands the card back and writes the settings
// (FormDestroy).
//
// It is the Keyboard page's view (keyboard::KeyboardView) and forwards the
// page's events to the Keyboard page's logic; the decisions of the life
// cycle live in app/shell/lifecycle. The Sounds page (app/sounds) is a page
// of its own, composed here in manager mode.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTabWidget>
#include <QToolButton>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/controls/gauge.hpp"
#include "app/effects/effects_links.hpp"
#include "app/effects/fx_manager/fx_manager_logic.hpp"
#include "app/effects/fx_manager/fx_manager_page.hpp"
#include "app/effects/fx_manager/tfrm_efx.hpp"
#include "app/effects/mixer/mixer_logic.hpp"
#include "app/effects/mixer/mixer_page.hpp"
#include "app/fxpages/arpegg/arpegg_logic.hpp"
#include "app/fxpages/arpegg/arpegg_page.hpp"
#include "app/fxpages/chords/chords_controller.hpp"
#include "app/fxpages/chords/chords_page.hpp"
#include "app/fxpages/chords/tfrm_rec.hpp"
#include "app/fxpages/echo/echo_logic.hpp"
#include "app/fxpages/echo/echo_page.hpp"
#include "app/fxpages/shared/mtoys_pop.hpp"
#include "app/fxpages/shared/saved_settings.hpp"
#include "app/fxpages/shared/tfrm_ctarget.hpp"
#include "app/help/help_window.hpp"
#include "app/midi_in/midi_in_links.hpp"
#include "app/midi_in/midi_in_logic.hpp"
#include "app/nrpn/nrpn_dialogs.hpp"
#include "app/nrpn/nrpn_logic.hpp"
#include "app/nrpn/nrpn_page.hpp"
#include "app/player/editor_launcher.hpp"
#include "app/player/media_player_control.hpp"
#include "app/player/player_controller.hpp"
#include "app/player/player_strip.hpp"
#include "app/playscript/editor/playscript_editor.hpp"
#include "app/playscript/editor/tdlg_play.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/dialog_service.hpp"
#include "app/shell/keyboard/keyboard_logic.hpp"
#include "app/shell/keyboard/keyboard_view.hpp"
#include "app/shell/keyboard_page.hpp"
#include "app/shell/lifecycle/activation.hpp"
#include "app/shell/lifecycle/shell_engine.hpp"
#include "app/shell/run_and_wait.hpp"
#include "app/shell/window_sink.hpp"
#include "app/sounds/card_wave_player.hpp"
#include "app/sounds/card_wave_sink.hpp"
#include "app/sounds/info/tfrm_sbk.hpp"
#include "app/sounds/sounds_logic.hpp"
#include "app/sounds/sounds_page.hpp"
#include "app/sounds/vsf/tfrm_vsf.hpp"
#include "app/sounds/vsf/vsf_editor.hpp"
#include "app/sounds/vsf_links.hpp"
#include "platform/media/mci.hpp"
#include "platform/media/media_player.hpp"

namespace vantel::shell {

class TSplashScreen;

// What the main window works with: the engine, and what shows messages.
struct ShellServices {
  keyboard::KeyboardEngine& keyboard_engine;
  lifecycle::ShellEngine& engine;
  dialogs::MessageBoxService& presenter;
  dialogs::FileDialogService& files;
};

// Help contexts of the pages.
inline constexpr int kHelpKeyboard = 1;

class TfrmPiano final : public QMainWindow, private keyboard::KeyboardView, private lifecycle::ActivationWindow {
  Q_OBJECT

 public:
  // Notebook pages, in order.
  enum Page { kKeyboardPage, kMidiFxPage, kSoundsPage, kNrpnsPage, kFxManagerPage, kMixerPage, kPageCount };

  // `manager_present`: AWEMAN.DLL was found at program entry. `splash` (may
  // be null) shows when the manager cannot be opened.
  TfrmPiano(ShellServices services, bool manager_present, TSplashScreen* splash = nullptr);
  ~TfrmPiano() override;

  ApplicationState& State() { return state_; }
  const ApplicationState& State() const { return state_; }
  keyboard::KeyboardController& Keyboard() { return *controller_; }
  // The Sounds page's logic; null in reduced mode.
  sounds::SoundsController* Sounds() { return sounds_.get(); }
  // The Mixer page's logic; null in reduced mode.
  mixer::MixerController* Mixer() { return mixer_.get(); }
  // The FX Manager page's logic; null in reduced mode.
  fx_manager::FxManagerController* FxManager() { return fx_manager_.get(); }
  // The NRPN page's logic; null in reduced mode.
  nrpn::NrpnController* Nrpn() { return nrpn_.get(); }
  // The "Use MIDI IN" group's logic and the MIDI input ports.
  midi_in::MidiInController& MidiIn() { return *midi_in_; }
  // The MIDI fx pages' logic.
  fxpages::echo::EchoController& Echo() { return *echo_; }
  fxpages::chords::ChordsController& Chords() { return *chords_; }
  fxpages::arpegg::ArpeggController& Arpegg() { return *arpegg_; }
  // The Sounds page's MIDI file player and the PlayScript editor; null in
  // reduced mode.
  player::PlayerController* Player() { return player_.get(); }
  player::TPlayerStrip* PlayerStripWidget() { return PlayerStrip; }
  playscript::PlayScriptEditor* ScriptEditor() { return script_editor_.get(); }
  playscript::TDlgPlay* ScriptEditorWindow() { return DlgPlay; }
  DialogService& Dialogs() { return dialogs_; }
  win::Handle Handle() const { return sink_ ? sink_->Handle() : 0; }

  // -- Operations other pages use --
  void SynthBracketOpen() { bracket_->Open(); }
  void SynthBracketClose() { bracket_->Close(); }
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons = dialogs::Buttons::Ok) {
    return dialogs_.MessageBoxNoCapture(text, kind, buttons);
  }
  // The Sounds page's RefreshBankDisplay (also the memory gauge's
  // double-click): program list, memory gauge, preset count, bank text.
  // Nothing in reduced mode.
  void RefreshBankDisplay();

  // -- Page change --
  // AWEBookChange: whether `notebook` may show page `new_index`; sets the
  // help context of the page it allows.
  bool AWEBookChange(QTabWidget* notebook, int new_index);
  // Shows a page of AWEBook if the page change allows it.
  bool SelectPage(int index);
  int HelpContext() const { return help_context_; }
  void ShowHelp();  // F1
  help::THelpWindow* HelpWindow() const { return help_window_; }

  // -- Application events --
  void ApplicationActivate();
  void ApplicationDeactivate();
  void ApplicationMinimize();
  void ApplicationRestore();
  // A second start of the program: restore when minimised, else raise.
  void BringToFront();

  // -- End --
  // Main window destruction: runs once (closing the window, a termination
  // signal, the end of the session or the destructor, whichever comes
  // first).
  void FormDestroy();
  bool IsDestroyed() const { return destroyed_; }
  // Runs a PlayScript (an absolute native path) in the Sounds page's player
  // as Open and Play would: the command line's --play. False when it could
  // not be loaded (the user was told) or in reduced mode.
  bool RunPlayScript(const std::filesystem::path& native_script);
  // The session is about to end: write the settings now, as shutdown would,
  // without handing the card back (the program may yet go on).
  void SaveSettingsNow();

  void btnAboutClick();

  // Texts of controls that belong to the NRPN page, kept for it.
  const std::string& LCChanText() const { return lcchan_text_; }
  const std::string& LKeys2Text() const { return lkeys2_text_; }

  // The controls above the notebook.
  QLabel* LMidiOut;
  QComboBox* LMidiDevs;
  QCheckBox* CheckBox1;
  QLabel* LAWERam;              // null in reduced mode
  controls::ToaGauge* RAMGauge;  // null in reduced mode
  QToolButton* SpeedButton5;
  QTabWidget* AWEBook;
  QTabWidget* TabMIDIFx;
  TKeyboardPage* KeyboardPage;
  // Deleted with its contents in reduced mode.
  QPointer<sounds::TSoundsPage> SoundsPage;
  QPointer<fx_manager::TFxManagerPage> FxManagerPage;
  QPointer<mixer::TMixerPage> MixerPage;
  QPointer<nrpn::TNrpnPage> NrpnPage;
  // The Sounds page's player strip (in its PlayerArea) and the PlayScript
  // editor's window; manager mode only.
  QPointer<player::TPlayerStrip> PlayerStrip;
  QPointer<playscript::TDlgPlay> DlgPlay;
  // The "MIDI fx" notebook's pages, its shared "Reset" and the saved
  // settings' menu of the Pseudo-Echo and Chords/Patterns pages.
  fxpages::echo::TEchoPage* EchoPage;
  fxpages::chords::TChordsPage* ChordsPage;
  fxpages::arpegg::TArpeggPage* ArpeggPage;
  QPushButton* BERefresh;
  fxpages::TMtoysPop* MtoysPop;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The designed form.
  void BuildForm();
  QWidget* BuildTopRow();
  QWidget* BuildNotebook();
  void ConnectKeyboardPage();
  // The Sounds page's logic, in manager mode.
  void CreateSoundsPage();
  // The Mixer page's logic, in manager mode.
  void CreateMixerPage();
  // The NRPN page's logic, in manager mode (after the Mixer page, whose
  // MixerMenu it shares).
  void CreateNrpnPage();
  // The SoundFont information window and the Virtual SoundFont editor
  // (tfrm_piano_sounds.cpp), in manager mode once VANTEL.INI is open, which
  // keeps their positions; gone again before it closes.
  void CreateSoundFileWindows();
  void DestroySoundFileWindows();
  // The MIDI file player and the PlayScript editor (tfrm_piano_player.cpp),
  // in manager mode once VANTEL.INI is open; the player stops and its
  // output closes first thing at shutdown.
  void CreatePlayer();
  void ClosePlayer();
  // The MIDI fx pages (tfrm_piano_fx.cpp): the Chords/Patterns page's
  // logic before the form (its page is built over it), the others'
  // after, then the links between the three.
  void CreateChordsLogic();
  QWidget* BuildMidiFxNotebook(QWidget* parent);
  void CreateMidiFxPages();
  // Algorithms of the life cycle.
  void FormCreate(TSplashScreen* splash);
  void EnterReducedMode();
  // The port-I/O backend and the card's chips behind it (manager mode).
  void OpenCardPorts();
  void ListOutputDevices();
  void ReadStartSettings();
  void FormShow();
  void WriteShutdownSettings();
  void ShowWriteError(const settings::SettingsError& error);
  int TabIndex(const QString& tab_name) const;
  void OnAWEBookCurrentChanged(int index);
  void OnTabMIDIFxCurrentChanged(int index);
  void OnApplicationStateChanged(Qt::ApplicationState state);
  void OnWindowSend(const win::Message& message, std::int32_t& result);
  void OnWindowDeliver(const win::Message& message);
  void ShowOutputList(const std::vector<std::string>& entries);
  void KSaveClick();
  void KRestoreClick();

  // What the Sounds page and its two windows reach of the rest of the
  // program (tfrm_piano_sounds.cpp): the windows themselves, testing a
  // preset on a keyboard, the messages and file dialogs.
  class SoundFileLinks final : public sounds::SoundsCollaborators,
                               public sounds::PresetTester,
                               public sounds::BankDisplay,
                               public sounds::info::InfoDialogs,
                               public sounds::VsfDialogs {
   public:
    explicit SoundFileLinks(TfrmPiano& window) : window_(window) {}
    // sounds::SoundsCollaborators
    bool InfoWindowVisible() const override;
    void ShowInInfoWindow(std::string_view dos_path) override;
    void ShowVsfWindow() override;
    void OpenVsfForEditing(std::string_view dos_path) override;
    void EditExternally(std::string_view dos_path) override;
    void ShowPlayScriptEditor() override;
    // sounds::PresetTester
    void LoadPresetForKeyboard(keyboard::KeyboardId k, std::string_view soundfont_dos_path, int source_preset,
                               int source_bank, int bank_shown) override;
    // sounds::BankDisplay
    void RefreshBankDisplay() override { window_.RefreshBankDisplay(); }
    // sounds::info::InfoDialogs
    void MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind) override {
      window_.dialogs_.MessageBoxNoCapture(text, kind);
    }
    // sounds::VsfDialogs
    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override {
      return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
    }
    std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
      return window_.dialogs_.ChooseFile(request);
    }
    std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                        int max_length) override {
      return window_.name_asker_.AskName(caption, prompt, default_text, max_length);
    }

   private:
    TfrmPiano& window_;
  };

  // Calls into the pages and parts that join later; each does nothing
  // until its page is built (see tfrm_piano_later.cpp).
  void LoadSecondaryGlyphs();
  void SetSoundsFileMask();
  void FillPresetLists();
  void FillEffectPresetLists();
  void SetupMidiFxPages();
  void SetEchoChannelTableStartValues();
  void SetupSoundsPage();
  void StartFxManagerPage();
  void RestoreDigitalTone();
  void RestoreCcTable();
  void RestoreSoundsFolder();
  void ReadMixerIntoPage();
  void SetupNrpnSliders();
  void ShowMidiInSetup();
  void CreateMidiInputsList();
  void ApplyMidiInSetup();
  void CreateMidiInputs();
  void MidiInNotifyReceived(const win::Message& message);
  void SavePatterns();
  std::optional<lifecycle::EffectShutdownValues> EffectValuesForShutdown() const;
  std::optional<lifecycle::MixerShutdownValues> MixerValuesForShutdown() const;
  lifecycle::ManagerShutdownValues ManagerValuesForShutdown() const;

  // keyboard::KeyboardView
  void SetSpinOctave(int octave) override;
  void SetSpinPbSenz(int semitones) override;
  void SetSLBend(int value) override;
  void SetSNVel(int velocity) override;
  void SetNVel(std::string_view text) override;
  void SetSpinChan(int channel_number) override;
  void SetSUBank(int bank) override;
  void SetUInstrSelection(int line) override;
  std::string UInstrLine(int line) const override;
  void SetBInstClearEnabled(bool enabled) override;
  void SetKnob(int index, int value) override;
  bool CPedalChecked() const override;
  void SetCPedal(bool checked) override;
  void SetLKeys(std::string_view text) override;
  void SetLKeys2(std::string_view text) override;
  void SetLCChan(std::string_view text) override;
  void SetLRedir(std::string_view text) override;
  void SetSeleKeybGlyph(std::string_view resource) override;
  void SetSeleKeyb2Glyph(std::string_view resource) override;
  int SelectedOutputEntry() const override;
  void ClearOutputSelection() override;
  void ShowNrpnSliders(const keyboard::NrpnValues& values) override;
  void ClearCNRPNSSelection() override;
  void ShowOutputDeviceError(std::string_view text) override;

  // lifecycle::ActivationWindow (SelectedOutputEntry is shared)
  void SelectOutputEntry(int entry) override;
  void RunOutputChange() override;
  void SetBackgroundPlay(bool on) override;
  bool ScrollLockOn() const override;
  void RefreshMixerPage() override;
  void ResendAfterSynthBracket() override;

  // The program list's lines as the system's 8-bit text (the user-loaded
  // mark 0xAB must survive exactly).
  void SetProgramList(const std::vector<std::string>& lines);

  // The Keyboard page's calls into the pages around it, forwarded to those
  // that are built.
  class PageCollaborators final : public keyboard::KeyboardCollaborators {
   public:
    explicit PageCollaborators(TfrmPiano& window) : window_(window) {}
    void RefreshBankDisplay() override { window_.RefreshBankDisplay(); }
    void EffectsFollowChannel(keyboard::KeyboardId keyboard, int old_channel, int new_channel) override;
    void RebuildEchoTableIfSource(int channel) override;
    bool MidiInUseIt() const override { return window_.midi_in_ && window_.midi_in_->MidiInUseIt(); }
    void ShowVelocityOverride(bool override_on) override {
      if (window_.midi_in_) window_.midi_in_->ShowVelocityOverride(override_on);
    }

   private:
    TfrmPiano& window_;
  };

  // What the Sounds page reaches of the rest of the window: the keyboards,
  // the output, the dialogs, and the Keyboard page's program list with the
  // memory gauge (tfrm_piano_view.cpp).
  class SoundsLinks final : public sounds::KeyboardLink,
                            public sounds::OutputLink,
                            public sounds::SoundsDialogs,
                            public sounds::ProgramListView {
   public:
    explicit SoundsLinks(TfrmPiano& window) : window_(window) {}

    const keyboard::KeyboardState& Keyboards() const override;
    void SendKeyboardPrograms(bool with_bank_select) override;

    int SelectedOutputEntry() const override;
    void EndMidi() override;
    void LMidiDevsChange() override;
    bool MidiOpen() const override;
    void MidiSysEx(std::span<const std::uint8_t> message) override;

    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override;
    std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override;

    bool ProgramListEmpty() const override;
    void SetProgramList(const std::vector<std::string>& lines) override;
    int UInstrIndex() const override;
    void SetUInstrSelection(int line) override;
    void SetBInstClearEnabled(bool enabled) override;
    int SUBankValue() const override;
    void SetRAMGauge(int maximum, int value) override;

   private:
    TfrmPiano& window_;
  };

  // What the FX Manager and Mixer pages need of each other, forwarded to
  // each page's logic once it is made (either may be missing in reduced
  // mode, or before its page is built).
  class EffectsLinks final : public effects::DigitalTone, public effects::EqualizerLink {
   public:
    effects::DigitalTone* tone = nullptr;         // the Mixer page
    effects::EqualizerLink* equalizer = nullptr;  // the FX Manager page
    // [General] "Treble" and "Bass" default to 6 when no slider holds them.
    static constexpr int kDefaultDigitalTone = 6;
    int DigitalBass() const override { return tone ? tone->DigitalBass() : kDefaultDigitalTone; }
    int DigitalTreble() const override { return tone ? tone->DigitalTreble() : kDefaultDigitalTone; }
    void ApplyEqAndEffects() override {
      if (equalizer) equalizer->ApplyEqAndEffects();
    }
  };

  // What the Mixer page reaches of the rest of the window: the dialogs.
  class MixerLinks final : public mixer::MixerDialogs {
   public:
    explicit MixerLinks(TfrmPiano& window) : window_(window) {}
    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override {
      return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
    }
    std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
      return window_.dialogs_.ChooseFile(request);
    }

   private:
    TfrmPiano& window_;
  };

  // What the FX Manager page reaches of the rest of the window: the
  // synthesizer bracket, the dialogs and the MIDI output.
  class FxManagerLinks final : public fx_manager::SynthBracketLink,
                               public fx_manager::FxDialogs,
                               public fx_manager::SysExOutput {
   public:
    explicit FxManagerLinks(TfrmPiano& window) : window_(window) {}
    void SynthBracketOpen() override { window_.SynthBracketOpen(); }
    void SynthBracketClose() override { window_.SynthBracketClose(); }
    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override {
      return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
    }
    std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
      return window_.dialogs_.ChooseFile(request);
    }
    bool MidiOpen() const override { return window_.sounds_links_.MidiOpen(); }
    void MidiSysEx(std::span<const std::uint8_t> message) override { window_.sounds_links_.MidiSysEx(message); }

   private:
    TfrmPiano& window_;
  };

  // What the MIDI IN handling reaches of the other pages: the NRPN page's
  // conversions (none in reduced mode), the Keyboard page's program list,
  // the error messages.
  class MidiInLinks final : public midi_in::NrpnConversions,
                            public midi_in::ProgramSelector,
                            public midi_in::MidiInDialogs {
   public:
    explicit MidiInLinks(TfrmPiano& window) : window_(window) {}
    bool PitchBendConversionOn() const override { return window_.nrpn_ && window_.nrpn_->PitchBendConversionOn(); }
    void ConvertPitchBend(int value) override {
      if (window_.nrpn_) window_.nrpn_->ConvertPitchBend(value);
    }
    bool ConvertController(int channel, int controller, int value) override {
      return window_.nrpn_ && window_.nrpn_->ConvertController(channel, controller, value);
    }
    void EnableMidiInControls(bool enabled) override {
      if (window_.nrpn_) window_.nrpn_->EnableMidiInControls(enabled);
    }
    void SelectProgramLine(int line) override;
    void ShowError(std::string_view text) override {
      window_.dialogs_.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
    }

   private:
    TfrmPiano& window_;
  };

  // What the MIDI fx pages reach of the rest of the program
  // (tfrm_piano_fx.cpp): the program names for a bank, the messages, the
  // recorder's window for the notes the engine records.
  class FxLinks final : public fxpages::ProgramNames,
                        public fxpages::FxDialogs,
                        public fxpages::chords::RecordNoteWindows {
   public:
    explicit FxLinks(TfrmPiano& window) : window_(window) {}
    std::string ProgramName(int bank, int program) const override;
    std::vector<std::string> ProgramList(int bank) const override;
    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override {
      return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
    }
    std::unique_ptr<fxpages::chords::RecordNoteWindow> OpenRecordWindow(std::function<void(int)> on_note) override;

   private:
    TfrmPiano& window_;
  };

  // What the MIDI file player, the PlayScript executor and the PlayScript
  // editor reach of the rest of the program (tfrm_piano_player.cpp).
  class PlayerLinks final : public player::OutputListLink,
                            public player::KeyCapture,
                            public playscript::KeyCapture,
                            public player::PlayerDialogs,
                            public playscript::PlayScriptDialogs,
                            public player::AppWindow,
                            public player::SoundsPageLink,
                            public player::CardManagerLink,
                            public player::EffectsLink,
                            public player::MixerLink,
                            public player::BusyCursorLink,
                            public playscript::MixerSource,
                            public playscript::PlayerScriptLink {
   public:
    explicit PlayerLinks(TfrmPiano& window) : window_(window) {}
    // player::OutputListLink
    int SelectedOutputEntry() const override { return window_.SelectedOutputEntry(); }
    void SetOutputEntry(int entry) override { window_.SelectOutputEntry(entry); }
    void SetOutputListEnabled(bool enabled) override { window_.LMidiDevs->setEnabled(enabled); }
    void LMidiDevsChange() override { window_.RunOutputChange(); }
    void EndMidi() override { window_.services_.keyboard_engine.EndMidi(); }
    bool UseAweMan() const override;
    int AweOutDevice() const override { return window_.state_.flags.awe_out_device; }
    // player::KeyCapture, playscript::KeyCapture
    void SetCaptureKeys(bool capture) override { window_.state_.flags.capture_keys = capture; }
    bool CaptureChecked() const override { return window_.CheckBox1->isChecked(); }
    // player::PlayerDialogs, playscript::PlayScriptDialogs
    dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                        dialogs::Buttons buttons) override {
      return window_.dialogs_.MessageBoxNoCapture(text, kind, buttons);
    }
    std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
      return window_.dialogs_.ChooseFile(request);
    }
    // player::AppWindow
    void Minimize() override { window_.showMinimized(); }
    void Restore() override;
    // player::SoundsPageLink
    sounds::LoadResult LoadFileIntoBank(int bank, std::string_view dos_path) override;
    void RefreshBankDisplay() override { window_.RefreshBankDisplay(); }
    void SelectUserEmulation() override;
    void OpenVsfForEditing(std::string_view dos_path) override { window_.sounds_windows_.OpenVsfForEditing(dos_path); }
    // player::CardManagerLink
    bool OpenAweMan() override;
    sounds::SoundsManager& Manager() override { return window_.sounds_manager_; }
    // player::EffectsLink
    sysex::SyxReadStatus ApplyEffectFile(const std::filesystem::path& native_file) override;
    // player::MixerLink
    bool MixerSetGain(int factor) override;
    void SetMixerControl(player::MixerControl control, int value) override;
    // player::BusyCursorLink
    std::unique_ptr<player::BusyScope> ShowBusyCursor() override;
    // playscript::MixerSource
    std::optional<playscript::MixerValues> CurrentMixerValues() const override;
    // playscript::PlayerScriptLink
    bool ScriptLoaded() const override { return window_.player_ && window_.player_->ScriptLoaded(); }
    std::string ScriptPath() const override { return window_.player_ ? window_.player_->ScriptPath() : std::string(); }
    std::vector<std::string> ScriptLines() const override;
    void MciPlayCompleted() override {
      if (window_.player_) window_.player_->MciPlayCompleted();
    }

   private:
    TfrmPiano& window_;
  };

  ShellServices services_;
  ApplicationState state_;
  DialogService dialogs_;
  // The name dialog TfrmEfx that every page's save and rename asks through
  // (effects::NameAsker): made with the main window, before any page.
  fx_manager::EfxNameAsker name_asker_{this, services_.presenter,
                                       [this](QDialog& dialog) { return dialogs_.RunModal(dialog); }};
  PageCollaborators collaborators_{*this};
  std::unique_ptr<keyboard::KeyboardController> controller_;
  std::unique_ptr<lifecycle::AppActivation> activation_;
  std::unique_ptr<lifecycle::SynthBracket> bracket_;
  // The Sounds page's services and logic; the logic goes first.
  sounds::NoteviaSoundsManager sounds_manager_;
  sounds::DiskSoundFiles sound_files_;
  sounds::CardWavePlayer wave_player_;
  SoundFileLinks sounds_windows_{*this};
  SoundsLinks sounds_links_{*this};
  std::unique_ptr<sounds::SoundsController> sounds_;
  // The SoundFont information window and the VSF editor (manager mode).
  sounds::NoteviaVsfCard vsf_card_;
  std::unique_ptr<sounds::VsfEditor> vsf_editor_;
  QPointer<sounds::TfrmVSF> vsf_window_;
  QPointer<sounds::info::TfrmSBK> info_window_;
  EffectsLinks effects_links_;
  // The FX Manager page's services and logic; the logic goes first.
  fx_manager::NoteviaFxBridge fx_bridge_;
  fx_manager::DiskFxFiles fx_files_;
  FxManagerLinks fx_links_{*this};
  std::unique_ptr<fx_manager::FxManagerController> fx_manager_;
  // The Mixer page's services and logic; the logic goes first.
  mixer::DiskSyxFiles mixer_files_;
  MixerLinks mixer_links_{*this};
  std::unique_ptr<mixer::MixerController> mixer_;
  // The NRPN page's services and logic; the logic goes first.
  class NrpnKeyboardReset final : public nrpn::KeyboardReset {
   public:
    explicit NrpnKeyboardReset(TfrmPiano& window) : window_(window) {}
    void ResetKeyboard() override { window_.controller_->ResetKeyboard(); }

   private:
    TfrmPiano& window_;
  };
  nrpn::NoteviaNrpnOutput nrpn_output_;
  NrpnKeyboardReset nrpn_keyboard_reset_{*this};
  std::unique_ptr<nrpn::QtNrpnDialogs> nrpn_dialogs_;
  std::unique_ptr<nrpn::NrpnController> nrpn_;
  // The MIDI IN group's logic, with the input ports; made with the
  // Keyboard page's logic. A timer looks twice a second whether the port
  // in use is still there.
  MidiInLinks midi_in_links_{*this};
  std::unique_ptr<midi_in::MidiInController> midi_in_;
  QTimer midi_in_check_;
  // The MIDI fx pages' services and logic; the logic goes first.
  FxLinks fx_page_links_{*this};
  fxpages::QtChannelTargetDialog fx_target_dialog_{
      fx_page_links_, [this](QDialog& dialog) { return dialogs_.RunModal(dialog); }, this};
  fxpages::echo::NoteviaEchoEngine echo_engine_;
  fxpages::chords::NoteviaChordsEngine chords_engine_;
  fxpages::arpegg::NoteviaArpeggEngine arpegg_engine_;
  fxpages::chords::TfrmRecRunner recorder_{
      chords_engine_, fx_page_links_, [this](QDialog& dialog) { return dialogs_.RunModalCapturing(dialog); }, this};
  std::unique_ptr<fxpages::chords::ChordsController> chords_;
  std::unique_ptr<fxpages::SavedSettings> chords_saved_;
  std::unique_ptr<fxpages::echo::EchoController> echo_;
  std::unique_ptr<fxpages::arpegg::ArpeggController> arpegg_;
  std::unique_ptr<QtWindowSink> sink_;
  // The MIDI file player and the PlayScript editor (manager mode): the
  // player's notify window, the MCI command strings with the editor's
  // window as their callback window, the media player control over the
  // card's MIDI device and voice channel, and the logic over them; each
  // goes before what it uses.
  PlayerLinks player_links_{*this};
  sounds::CardWaveSink card_wave_sink_;
  std::unique_ptr<QtWindowSink> player_sink_;
  std::unique_ptr<QtWindowSink> mci_sink_;
  std::unique_ptr<media::MciInterpreter> mci_;
  std::unique_ptr<player::MciInterpreterLink> mci_link_;
  player::PlayerEvents player_events_;
  std::unique_ptr<media::MediaPlayer> media_player_;
  std::unique_ptr<player::MediaPlayerControl> media_control_;
  // The external editors wait the program's way: closing is put off while
  // one runs, and the program's end ends the wait.
  player::RunAndWaitLauncher editor_launcher_{
      [](std::string_view command, launch::ShowMode show, const std::vector<std::string>& extra) {
        return RunAndWait(command, show, extra);
      }};
  std::unique_ptr<player::PlayerController> player_;
  std::unique_ptr<playscript::PlayScriptEditor> script_editor_;
  QPointer<help::THelpWindow> help_window_;

  std::vector<std::string> program_lines_;
  std::string lcchan_text_;
  std::string lkeys2_text_;
  int help_context_ = kHelpKeyboard;
  int shown_page_ = kKeyboardPage;
  bool destroyed_ = false;
  bool was_deactivated_ = false;
  bool minimised_ = false;
};

}  // namespace vantel::shell
