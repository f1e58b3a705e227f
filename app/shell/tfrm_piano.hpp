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
// cycle live in app/shell/lifecycle.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/gauge.hpp"
#include "app/help/help_window.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/dialog_service.hpp"
#include "app/shell/keyboard/keyboard_logic.hpp"
#include "app/shell/keyboard/keyboard_view.hpp"
#include "app/shell/keyboard_page.hpp"
#include "app/shell/lifecycle/activation.hpp"
#include "app/shell/lifecycle/shell_engine.hpp"
#include "app/shell/window_sink.hpp"

namespace vantel::shell {

class TSplashScreen;

// What the main window works with: the engine, and what shows messages.
struct ShellServices {
  keyboard::KeyboardEngine& keyboard_engine;
  lifecycle::ShellEngine& engine;
  dialogs::MessageBoxService& presenter;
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
  DialogService& Dialogs() { return dialogs_; }
  win::Handle Handle() const { return sink_ ? sink_->Handle() : 0; }

  // -- Operations other pages use --
  void SynthBracketOpen() { bracket_->Open(); }
  void SynthBracketClose() { bracket_->Close(); }
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons = dialogs::Buttons::Ok) {
    return dialogs_.MessageBoxNoCapture(text, kind, buttons);
  }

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
  // Algorithms of the life cycle.
  void FormCreate(TSplashScreen* splash);
  void EnterReducedMode();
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
  void RefreshBankDisplay();
  void SavePatterns();
  void FreePatternsList();
  void FreePlayScriptLines();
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

  ShellServices services_;
  ApplicationState state_;
  DialogService dialogs_;
  keyboard::KeyboardCollaborators collaborators_;
  std::unique_ptr<keyboard::KeyboardController> controller_;
  std::unique_ptr<lifecycle::AppActivation> activation_;
  std::unique_ptr<lifecycle::SynthBracket> bracket_;
  std::unique_ptr<QtWindowSink> sink_;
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
