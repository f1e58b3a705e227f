/*
 * Builds the main window and runs the program around it. The constructor lays out the widgets,
 * makes the controllers and links them to the page signals; FormCreate then opens the manager,
 * settings, card ports and device list, and ReadStartSettings carries stored values into the
 * controls. Afterwards widget signals, key events and window messages are passed to the
 * controllers, which work on the shared state_. The manager_present flag decides which pages and
 * calls exist. FormDestroy ends it all, from closing or from the destructor, and sets destroyed_,
 * which the event handlers test.
 */
#include "app/shell/tfrm_piano.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controls/slider_steps.hpp"
#include "app/controls/widget_text.hpp"
#include "app/help/help_window.hpp"
#include "app/shell/about_box.hpp"
#include "app/shell/glyphs.hpp"
#include "app/shell/key_translation.hpp"
#include "app/shell/keyboard/gm_names.hpp"
#include "app/shell/keyboard/pc_key_map.hpp"
#include "app/shell/lifecycle/base_addresses.hpp"
#include "app/shell/lifecycle/output_devices.hpp"
#include "app/shell/lifecycle/system_version.hpp"
#include "app/shell/lifecycle/version.hpp"
#include "app/shell/program_style.hpp"
#include "app/shell/run_and_wait.hpp"
#include "app/shell/splash_screen.hpp"
#include "engine/message_numbers.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/hook/keyboard_hook.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::shell {

namespace {

using controls::FromCp1252;

// The pages of AWEBook, in order, and their help contexts.
struct PageInfo {
  const char* caption;
  int help_context;  // 0: from the inner notebook
};
// Indexed by the page number that BuildNotebook counts through, so the order must agree with the
// page constants and with kPagePanelNames. The MIDI fx entry holds 0, which makes AWEBookChange
// take the context of the inner tab in front.
constexpr std::array<PageInfo, TfrmPiano::kPageCount> kPages{{
    {"Keyboard", kHelpKeyboard},
    {"MIDI fx", 0},
    {"Sounds", 10},
    {"NRPNs", 13},
    {"FX Manager", 14},
    {"Mixer", 15},
}};
// One per inner tab of the MIDI fx page, in tab order: with the second tab in front the help opens
// at context 8.
constexpr std::array<int, 3> kMidiFxHelpContexts{6, 8, 9};

// EnterReducedMode looks panels up by these object names, so a name changed here must be changed
// on the panel too.
constexpr std::array<const char*, TfrmPiano::kPageCount> kPagePanelNames{
    "PanelKeyboard", "PanelMidiFx", "PanelSounds", "PanelNRPNs", "PanelFxManager", "PanelMixer"};

// All notes off and reset all controllers, sent on every channel when the
// card is handed back.
constexpr std::int16_t kAllNotesOff = 123;
constexpr std::int16_t kResetAllControllers = 121;

QWidget* EmptyPanel(const char* name, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QWidget(page);
  panel->setObjectName(QString::fromLatin1(name));
  layout->addWidget(panel);
  return page;
}

}  // namespace

// The order matters. BuildForm comes first because the MIDI input parts take KeyboardPage's
// GMidiIn; ConnectKeyboardPage comes after the controllers because it binds *controller_;
// FormCreate is last because its start-up steps call the controllers.
TfrmPiano::TfrmPiano(ShellServices services, bool manager_present, TSplashScreen* splash)
    : services_(services), dialogs_(services.presenter, services.files, state_.flags) {
  // Set before anything reads it. FormCreate may clear it again, so later code has to test the
  // flag and not the constructor's argument.
  state_.flags.manager_present = manager_present;
  setObjectName(QStringLiteral("frmPiano"));
  setWindowTitle(QStringLiteral("Vantel"));
  setWindowIcon(ProgramIcon());
  CreateChordsLogic();
  BuildForm();
  // The window itself implements both interfaces: the controllers get it as a view or an
  // activation window and call back through that.
  keyboard::KeyboardView& view = *this;
  lifecycle::ActivationWindow& window = *this;
  controller_ = std::make_unique<keyboard::KeyboardController>(state_.keyboards, state_.flags,
                                                                 services_.keyboard_engine, view, collaborators_);
  activation_ = std::make_unique<lifecycle::AppActivation>(state_.flags, services_.keyboard_engine,
                                                           services_.engine, window);
  bracket_ = std::make_unique<lifecycle::SynthBracket>(state_.flags, services_.keyboard_engine, window);
  midi_in_ = std::make_unique<midi_in::MidiInController>(
      midi_in::MidiInParts{*KeyboardPage->GMidiIn, services_.keyboard_engine, state_.keyboards, state_.midi_in,
                           state_.flags, midi_in_links_, midi_in_links_, midi_in_links_, {}});
  KeyboardPage->GMidiIn->Connect(*midi_in_);
  connect(&midi_in_check_, &QTimer::timeout, this, [this] { midi_in_->CheckInputPort(); });
  CreateMidiFxPages();
  dialogs_.SetCaptureCheckBox([this] { return CheckBox1->isChecked(); });
  ConnectKeyboardPage();
  FormCreate(splash);
}

// After a normal close FormDestroy has already run and returns at once; it does the work here only
// when the window is destroyed without a close. The filter is removed only while the application
// object exists, since qApp is null after it.
TfrmPiano::~TfrmPiano() {
  FormDestroy();
  if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(this);
}

// ---- The designed form ---------------------------------------------------------

void TfrmPiano::BuildForm() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setSpacing(8);
  layout->addWidget(BuildTopRow());
  layout->addWidget(BuildNotebook(), 1);
  setCentralWidget(central);
  // Room for the program list and the knobs at a glance; the size is the
  // desktop's to keep (only the place is stored).
  resize(QSize(960, 580).expandedTo(minimumSizeHint()));
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  // Application-wide, so the help key also works while another window of the program has the
  // focus.
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, &TfrmPiano::ShowHelp);
}

QWidget* TfrmPiano::BuildTopRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  LMidiOut = new QLabel(tr("MIDI Out:"), row);
  LMidiOut->setObjectName(QStringLiteral("LMidiOut"));
  LMidiDevs = new QComboBox(row);
  LMidiDevs->setObjectName(QStringLiteral("LMidiDevs"));
  LMidiDevs->setMinimumContentsLength(24);
  LMidiDevs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // A first entry only: FormCreate clears the box when there is no manager, and ShowOutputList
  // later replaces the whole list.
  LMidiDevs->addItem(FromCp1252(lifecycle::kManagerMethodEntry));
  LMidiDevs->setPlaceholderText(tr("no MIDI output open"));
  LMidiOut->setBuddy(LMidiDevs);
  CheckBox1 = new QCheckBox(tr("capture PC &keys"), row);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  CheckBox1->setToolTip(tr("Play notes with the PC keyboard"));

  LAWERam = new QLabel(tr("AWE32 RAM free (k):"), row);
  LAWERam->setObjectName(QStringLiteral("LAWERam"));
  RAMGauge = new controls::ToaGauge(row);
  RAMGauge->setObjectName(QStringLiteral("RAMGauge"));
  RAMGauge->SetForeColor(QColor(0x32, 0xcd, 0x32));  // lime on red
  RAMGauge->SetBackColor(QColor(0xc0, 0x30, 0x30));
  RAMGauge->SetTextFormat(QStringLiteral("%v"));
  RAMGauge->setMinimumWidth(140);
  RAMGauge->setToolTip(tr("Dbl-click to refresh memory display"));

  SpeedButton5 = new QToolButton(row);
  SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
  SpeedButton5->setText(tr("About"));
  SpeedButton5->setToolTip(tr("About Vantel"));

  layout->addWidget(LMidiOut);
  layout->addWidget(LMidiDevs, 1);
  layout->addSpacing(6);
  layout->addWidget(CheckBox1);
  layout->addStretch(1);
  layout->addWidget(LAWERam);
  layout->addWidget(RAMGauge);
  layout->addWidget(SpeedButton5);
  return row;
}

// addTab appends, so creating the pages in counting order makes the tab position equal to the page
// number. SelectPage, AWEBookChange and kPages all rely on that equality.
QWidget* TfrmPiano::BuildNotebook() {
  AWEBook = new QTabWidget(this);
  AWEBook->setObjectName(QStringLiteral("AWEBook"));
  AWEBook->setDocumentMode(false);
  for (int page = 0; page < kPageCount; ++page) {
    QWidget* widget = nullptr;
    if (page == kKeyboardPage) {
      KeyboardPage = new TKeyboardPage(AWEBook);
      widget = KeyboardPage;
    } else if (page == kSoundsPage) {
      widget = new QWidget(AWEBook);
      auto* inner = new QVBoxLayout(widget);
      inner->setContentsMargins(0, 0, 0, 0);
      SoundsPage = new sounds::TSoundsPage(widget);
      inner->addWidget(SoundsPage);
    } else if (page == kMixerPage) {
      widget = new QWidget(AWEBook);
      auto* inner = new QVBoxLayout(widget);
      inner->setContentsMargins(0, 0, 0, 0);
      MixerPage = new mixer::TMixerPage(widget);
      inner->addWidget(MixerPage);
    } else if (page == kNrpnsPage) {
      widget = new QWidget(AWEBook);
      auto* inner = new QVBoxLayout(widget);
      inner->setContentsMargins(0, 0, 0, 0);
      NrpnPage = new nrpn::TNrpnPage(widget);
      inner->addWidget(NrpnPage);
    } else if (page == kFxManagerPage) {
      widget = new QWidget(AWEBook);
      auto* inner = new QVBoxLayout(widget);
      inner->setContentsMargins(0, 0, 0, 0);
      FxManagerPage = new fx_manager::TFxManagerPage(widget);
      inner->addWidget(FxManagerPage);
    } else if (page == kMidiFxPage) {
      widget = BuildMidiFxNotebook(AWEBook);
    } else {
      widget = EmptyPanel(kPagePanelNames[std::size_t(page)], AWEBook);
    }
    AWEBook->addTab(widget, tr(kPages[std::size_t(page)].caption));
  }
  // Connected after the tabs are added, because adding the first tab already emits currentChanged,
  // and the handler reads TabMIDIFx, which does not exist until the MIDI fx page has been built.
  connect(AWEBook, &QTabWidget::currentChanged, this, &TfrmPiano::OnAWEBookCurrentChanged);
  connect(TabMIDIFx, &QTabWidget::currentChanged, this, &TfrmPiano::OnTabMIDIFxCurrentChanged);
  return AWEBook;
}

// The lambdas refer to the controller object itself, so controller_ must not be replaced while
// these connections exist.
void TfrmPiano::ConnectKeyboardPage() {
  TKeyboardPage& page = *KeyboardPage;
  keyboard::KeyboardController& keys = *controller_;
  // activated, like clicked below, reports the user's choice and not changes made by the program.
  // Code that sets such a control and wants the effect must call the controller's handler itself,
  // as ReadStartSettings does.
  connect(LMidiDevs, &QComboBox::activated, this, [&keys] { keys.LMidiDevsChange(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [&keys](bool checked) { keys.CheckBox1Click(checked); });
  // sounds_ is tested at the time of the double-click, because FormCreate makes that controller
  // later, and only with a manager.
  connect(RAMGauge, &controls::ToaGauge::OnDblClick, this, [this] {
    if (sounds_) sounds_->RAMGaugeDblClick();
  });
  connect(SpeedButton5, &QToolButton::clicked, this, &TfrmPiano::btnAboutClick);

  // The row is -1 when the list has no current item, for example while it is emptied; that is not
  // a program number and is dropped.
  connect(page.UInstr, &QListWidget::currentRowChanged, this, [&keys](int row) {
    if (row >= 0) keys.UInstrChange(row);
  });
  connect(page.SUBank, &controls::TSpinEd::OnValueChange, this,
          [&keys](controls::TSpinEd*, qint64 value) { keys.SUBankChange(int(value)); });
  connect(page.BInstClear, &QPushButton::clicked, this, [&keys] { keys.BInstClearClick(); });
  connect(page.SpinChan, &controls::TSpinEd::OnValueChange, this,
          [&keys](controls::TSpinEd*, qint64 value) { keys.SpinChanValueChange(int(value)); });
  connect(page.SpinOctave, &controls::TSpinEd::OnValueChange, this,
          [&keys](controls::TSpinEd*, qint64 value) { keys.SpinOctaveChange(int(value)); });
  connect(page.SpinPbSenz, &controls::TSpinEd::OnValueChange, this,
          [&keys](controls::TSpinEd*, qint64 value) { keys.SpinPbsenzChange(int(value)); });
  connect(page.sLBend, &controls::TNewSlider::OnValueChange, this,
          [&keys](controls::TNewSlider*, int value) { keys.sLBendValueChange(value); });
  connect(page.sLBend, &controls::TNewSlider::OnThumbDblClick, this, [&keys] { keys.sLBendThumbDblClick(); });
  connect(page.SNVel, &controls::TNewSlider::OnValueChange, this,
          [&keys](controls::TNewSlider*, int value) { keys.SNVelValueChange(value); });
  connect(page.SNVel, &controls::TNewSlider::OnThumbDblClick, this, [&keys] { keys.SNVelThumbDblClick(); });
  for (int index = 0; index < keyboard::kControllerCount; ++index) {
    controls::TTuner* knob = page.Tuner(index);
    // Not every controller index needs a knob; those without one are skipped. All knobs share the
    // two handlers, and the sender's tag, not the loop index, tells the controller which one
    // moved.
    if (knob == nullptr) continue;
    connect(knob, &controls::TTuner::OnValueChange, this,
            [&keys](controls::TTuner* sender, int value) { keys.Tuner_2ValueChange(sender->Tag(), value); });
    connect(knob, &controls::TTuner::OnDblClick, this,
            [&keys](controls::TTuner* sender) { keys.Tuner_2DblClick(sender->Tag()); });
  }
  connect(page.CPedal, &QCheckBox::clicked, this, [&keys](bool checked) { keys.CPedalClick(checked); });
  connect(page.bLReset, &QPushButton::clicked, this, [&keys] { keys.bLResetClick(); });
  connect(page.Breapply, &QPushButton::clicked, this, [&keys] { keys.BreapplyClick(); });
  connect(page.KSave, &QPushButton::clicked, this, &TfrmPiano::KSaveClick);
  connect(page.KRestore, &QPushButton::clicked, this, &TfrmPiano::KRestoreClick);
  // UpperKeybClick: the selector panel, its label and its button.
  connect(page.Panel1, &controls::TGraphicPanel::OnClick, this, [&keys] { keys.UpperKeybClick(); });
  connect(page.LKeys, &controls::TLabel3D::OnClick, this, [&keys] { keys.UpperKeybClick(); });
  connect(page.SeleKeyb, &QToolButton::clicked, this, [&keys] { keys.UpperKeybClick(); });
}

// Called from FormCreate only when the manager is open. Without it sounds_ stays null, which is
// why the Sounds steps further down test it. One links object fills four of the parts.
void TfrmPiano::CreateSoundsPage() {
  sounds_ = std::make_unique<sounds::SoundsController>(sounds::SoundsParts{
      sounds_manager_, *SoundsPage, sounds_links_, sounds_links_, sounds_links_, sounds_links_, sound_files_,
      wave_player_, sounds_windows_, state_.flags, state_.new_drivers, state_.driver_settings});
  SoundsPage->Connect(*sounds_);
}

void TfrmPiano::CreateMixerPage() {
  mixer_ = std::make_unique<mixer::MixerController>(
      mixer::MixerParts{*MixerPage, mixer_links_, mixer_files_, name_asker_, effects_links_, state_.card,
                        state_.port_io_error, fs::ToNative(state_.program_dir)});
  MixerPage->Connect(*mixer_);
  // The two refer to each other: the mixer is given effects_links_ when it is made, and the links
  // can get the mixer only once it exists.
  effects_links_.tone = mixer_.get();
}

void TfrmPiano::CreateNrpnPage() {
  const auto show = [this](std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons) {
    return dialogs_.Show(text, kind, buttons);
  };
  const auto show_no_capture = [this](std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons) {
    return dialogs_.MessageBoxNoCapture(text, kind, buttons);
  };
  // Made before the controller, whose parts take *nrpn_dialogs_. The two message callbacks have
  // the same signature but different routes, so swapping the last two arguments would compile and
  // change how messages are shown.
  nrpn_dialogs_ = std::make_unique<nrpn::QtNrpnDialogs>(
      this, [this](QDialog& dialog) { return dialogs_.RunModalCapturing(dialog); }, show_no_capture, show);
  nrpn_ = std::make_unique<nrpn::NrpnController>(
      nrpn::NrpnParts{*NrpnPage, nrpn_output_, *nrpn_dialogs_, name_asker_, nrpn_keyboard_reset_, state_.keyboards,
                      state_.settings_file, fs::ToNative(state_.program_dir)});
  NrpnPage->Connect(*nrpn_);
  MixerPage->MixerMenu->Attach(NrpnPage->CNRPNS, *nrpn_);
  connect(NrpnPage, &nrpn::TNrpnPage::KeyboardSelectorClicked, this, [this] { controller_->UpperKeybClick(); });
}

// ---- Main window creation ------------------------------------------------------

void TfrmPiano::FormCreate(TSplashScreen* splash) {
  keyboard::ApplicationFlags& flags = state_.flags;
  ProgramStyle::Install();
  // Two ways in for window messages: the first callback is for messages whose sender waits for a
  // result, the second for those without an answer. OnWindowSend fills in the result that is
  // handed back.
  sink_ = std::make_unique<QtWindowSink>(
      [this](const win::Message& message) {
        std::int32_t result = 0;
        OnWindowSend(message, result);
        return result;
      },
      [this](const win::Message& message) { OnWindowDeliver(message); });
  services_.engine.SetMainHandle(Handle());
  state_.program_dir = fs::ProgramDir();
  // Gives every tab a fixed name for TabIndex, counted from 1: page 2, Sounds, becomes AWETab3.
  // EnterReducedMode needs these names, so this loop must run before it.
  for (int page = 0; page < kPageCount; ++page) {
    AWEBook->tabBar()->setTabData(page, QStringLiteral("AWETab%1").arg(page + 1));
  }
  // A manager that is there but does not open is treated like a missing one: clearing the flag
  // sends the start through the reduced mode below and past every later manager step.
  if (flags.manager_present && !services_.engine.OpenAweMan()) {
    if (splash != nullptr) splash->ShowNotAWE32(tr("Cannot open AWEMAN.DLL"));
    flags.manager_present = false;
  }
  if (!flags.manager_present) EnterReducedMode();
  if (flags.manager_present) CreateSoundsPage();
  if (flags.manager_present) CreateMixerPage();
  if (flags.manager_present) CreateNrpnPage();
  services_.engine.SetWHandle(Handle());
  state_.windows_not_3 = lifecycle::IsWindowsNot3(lifecycle::ReportedSystemVersion());
  SetSeleKeybGlyph("KEYB0");
  if (flags.manager_present) {
    LoadSecondaryGlyphs();
    const int version = services_.engine.AweGetVer();
    state_.manager_version_text = lifecycle::ManagerVersionText(version);
    if (lifecycle::IsNewDrivers(version)) {
      // Kept in state_ because it is needed again at shutdown, when the driver settings are
      // written.
      state_.new_drivers = true;
    } else {
      dialogs_.Show(lifecycle::OldDriversWarning(), dialogs::MessageKind::Warning);
    }
    SetSoundsFileMask();
    FillPresetLists();
  }
  FillEffectPresetLists();

  state_.settings_file.emplace(settings::SettingsFile::OpenProgramSettings());
  if (flags.manager_present) CreateSoundFileWindows();
  if (flags.manager_present) CreatePlayer();
  // The place is tried with a point 40 to the right of and 20 below its corner. With a single
  // screen 1920 wide, a stored left of 1900 gives 1940, which is off the screen, so the window
  // stays where it is.
  const settings::FormPosition saved = state_.settings_file->ReadPosition(
      settings::form_positions::kSection, settings::form_positions::kMain, {x(), y()});
  // A place off every screen (a monitor that is gone) would hide the window.
  if (QGuiApplication::screenAt(QPoint(saved.left + 40, saved.top + 20)) != nullptr) move(saved.left, saved.top);

  if (flags.manager_present) {
    const settings::SettingsFile system = settings::SettingsFile::OpenSystemSettings(settings::kSystemSettingsName);
    settings::SettingsFile portula = settings::SettingsFile::OpenSystemSettings(settings::kPortulaSettingsName);
    // The backend that reaches the chips also tells where the card is.
    OpenCardPorts();
    state_.ports = lifecycle::DiscoverBaseAddresses(*state_.settings_file, system, portula, dialogs_.Presenter(),
                                                    lifecycle::ReadSystemAddressSources(state_.port_io.get()));
    // The card object is made before its addresses are known, because the search for them is
    // handed the same port backend. They are filled in here; without port access there is no card
    // to fill.
    if (state_.card) {
      state_.card->SbPort = state_.ports.sb_port;
      state_.card->EmuBase = state_.ports.emu_base;
    }
    // Stays open until FormDestroy, since WriteShutdownSettings writes the effect values into it.
    state_.driver_settings.emplace(settings::SettingsFile::OpenSystemSettings(settings::kDriverSettingsName));
  }
  // A value for the time being: ReadStartSettings sets the box from the settings file and passes
  // the result to CheckBox1Click.
  flags.capture_keys = CheckBox1->isChecked();
  if (!flags.manager_present) LMidiDevs->clear();
  ListOutputDevices();
  state_.keyboards.channels.Reset();
  ReadStartSettings();
}

// Leaves either both the backend and the card, or neither together with the error text. A refused
// port access therefore does not stop the program from starting.
void TfrmPiano::OpenCardPorts() {
  try {
    state_.port_io = io::OpenPortIo();
    state_.card = std::make_unique<card::Card>(*state_.port_io);
  } catch (const io::PortIoError& error) {
    // The pages that write the chips say so when they are used.
    state_.card.reset();
    // Released after the card, which was built on *port_io and must not outlive it.
    state_.port_io.reset();
    state_.port_io_error = error.what();
  }
}

void TfrmPiano::EnterReducedMode() {
  // Deleting a widget also takes it out of its layout and ends its connections. The members are
  // set to null because the window lives on without them, so code that uses the gauge or its label
  // must expect null.
  delete RAMGauge;
  RAMGauge = nullptr;
  delete LAWERam;
  LAWERam = nullptr;
  SetProgramList(keyboard::GeneralMidiProgramList());
  // Where no panel of that name is found, findChild gives null and the delete does nothing.
  for (const int page : {kSoundsPage, kNrpnsPage, kFxManagerPage, kMixerPage}) {
    delete AWEBook->widget(page)->findChild<QWidget*>(QString::fromLatin1(kPagePanelNames[std::size_t(page)]));
  }
  // The tabs are disabled and hidden, not removed, so the remaining pages keep their numbers.
  // AWEBookChange refuses the same pages as well, should one be selected by code.
  for (const char* name : {"AWETab3", "AWETab4", "AWETab5", "AWETab6"}) {
    const int index = TabIndex(QString::fromLatin1(name));
    AWEBook->setTabEnabled(index, false);
    AWEBook->setTabVisible(index, false);
  }
}

void TfrmPiano::ListOutputDevices() {
  const std::vector<lifecycle::OutputDevice> devices = services_.engine.OutputDevices();
  const lifecycle::OutputList list = lifecycle::ListOutputDevices(devices, state_.flags.manager_present);
  state_.flags.awe_out_device = list.awe_out_device;
  ShowOutputList(list.entries);
}

// Signals are held back while the list is rebuilt, because clearing and filling change the current
// index several times. Which entry ends up selected is left to the caller; at start
// SelectOutputEntry(0) does it.
void TfrmPiano::ShowOutputList(const std::vector<std::string>& entries) {
  const QSignalBlocker blocked(LMidiDevs);
  LMidiDevs->clear();
  for (const std::string& entry : entries) LMidiDevs->addItem(FromCp1252(entry));
}

void TfrmPiano::ReadStartSettings() {
  const settings::SettingsFile& file = *state_.settings_file;
  keyboard::KeyboardState& keyboards = state_.keyboards;
  keyboard::ApplicationFlags& flags = state_.flags;

  controls::SliderSteps& steps = controls::SliderSteps::Shared();
  namespace slider = settings::slider_control;
  steps.alt_click = file.Read(slider::kSection, slider::kAltClick);
  steps.ctrl_click = file.Read(slider::kSection, slider::kCtrlClick);
  steps.shift_click = file.Read(slider::kSection, slider::kShiftClick);

  keyboard::ReadKeyboardStartValues(file, keyboards);
  SetSpinOctave(keyboards[keyboard::KeyboardId::Upper].octave);
  SetupMidiFxPages();

  // Runs after ReadKeyboardStartValues, so velocity, bend sensitivity and pitch bend start from
  // the constants on each keyboard, whatever the reading left in them.
  for (keyboard::KeyboardRecord& record : keyboards.keyboards) {
    record.note_velocity = keyboard::kStartNoteVelocity;
    record.bend_sensitivity = keyboard::kStartBendSensitivity;
    record.pitch_bend = keyboard::kPitchBendCentre;
  }
  // Channels count from 0 in the records and from 1 on the screen: record channel 0 is shown as 1.
  // SpinChanValueChange is given the screen number.
  const int upper_channel = keyboards[keyboard::KeyboardId::Upper].channel + 1;
  SetSpinChan(upper_channel);
  controller_->SpinChanValueChange(upper_channel);
  keyboards.current = keyboard::KeyboardId::Upper;
  SetLCChan("for MIDI channel " + std::to_string(upper_channel) + " -");
  SelectOutputEntry(0);
  SetEchoChannelTableStartValues();

  if (flags.manager_present) {
    services_.keyboard_engine.SetUseAweMan(true);
  } else {
    services_.keyboard_engine.SetUseAweMan(false);
    // Entry 0 was selected by code, which does not emit activated, so the handler is called by
    // hand to put the selected output to use.
    controller_->LMidiDevsChange();
  }

  namespace general = settings::general;
  if (flags.manager_present) {
    SetupSoundsPage();
    // The stored number may come from an edited or damaged file, so it is forced into the range of
    // pages: with six pages 9 becomes 5 and -1 becomes 0.
    SelectPage(std::clamp(file.Read(general::kSection, general::kLastPage), 0, kPageCount - 1));
  } else {
    // The stored page is ignored here, since it may be one of the hidden tabs.
    SelectPage(kKeyboardPage);
  }

  const keyboard::KeyboardRecord& upper = keyboards[keyboard::KeyboardId::Upper];
  SetUInstrSelection(upper.program);
  SetSUBank(upper.bank);
  controller_->SUBankChange(upper.bank);

  if (flags.manager_present) {
    StartFxManagerPage();
    RestoreDigitalTone();
    // Both values are read before the structure is passed on, so the activation object gets them
    // together.
    state_.manager_release.while_inactive = file.Read(general::kSection, general::kFreeAWEMan);
    state_.manager_release.while_minimised = file.Read(general::kSection, general::kFreeAWEManOnMinimize);
    activation_->SetManagerRelease(state_.manager_release);
    RestoreCcTable();
    RestoreSoundsFolder();
    ReadMixerIntoPage();
    SetupNrpnSliders();
  }
  lifecycle::ReadMidiInStartSettings(file, state_.midi_in);
  ShowMidiInSetup();
  CreateMidiInputsList();

  CheckBox1->setChecked(file.Read(general::kSection, general::kUsePCKeyb));
  // setChecked does not emit clicked, so the stored choice would show in the box but not reach the
  // controller without this call.
  controller_->CheckBox1Click(CheckBox1->isChecked());
  state_.show_hints = file.Read(general::kSection, general::kShowHints);
  ApplyMidiInSetup();
  controller_->SendStartState();
  // Installed at the end, after SendStartState, so that no key reaches AppMessage through the
  // filter before the keyboards have their start values. The destructor removes the filter again.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &TfrmPiano::OnApplicationStateChanged);
}

// ---- The Sounds page's start-up steps ------------------------------------------------

void TfrmPiano::SetSoundsFileMask() {
  // In reduced mode there is no Sounds controller and the call does nothing, so callers need no
  // test of their own; the three methods below work the same way.
  if (sounds_) sounds_->SetFileMask();
}

void TfrmPiano::SetupSoundsPage() {
  if (sounds_) sounds_->SetupPage();
}

void TfrmPiano::RestoreSoundsFolder() {
  namespace general = settings::general;
  if (sounds_) sounds_->RestoreFolder(state_.settings_file->Read(general::kSection, general::kSBKPath));
}

void TfrmPiano::RefreshBankDisplay() {
  if (sounds_) sounds_->RefreshBankDisplay();
}

// ---- First show ----------------------------------------------------------------

void TfrmPiano::showEvent(QShowEvent* event) {
  // Show events come again whenever the window is hidden and shown. The flag is cleared before
  // FormShow runs, so a further show event raised from inside it cannot start it a second time.
  QMainWindow::showEvent(event);
  if (state_.first_show) {
    state_.first_show = false;
    FormShow();
  }
}

void TfrmPiano::FormShow() {
  const keyboard::KeyboardRecord& current = state_.keyboards.Current();
  SetLRedir("redirected to selected channel: " + std::to_string(current.channel + 1));
  lifecycle::ReadMidiInFirstShowSettings(*state_.settings_file, state_.midi_in);
  // Also without an input device: the split level just read must not be
  // saved again as if the user had set it.
  CreateMidiInputs();
}

// ---- Page change -----------------------------------------------------------------

int TfrmPiano::TabIndex(const QString& tab_name) const {
  // Searches by the name stored in the tab data and not by the caption, which tr may translate.
  // The result is -1 when the name is unknown, as it is before FormCreate has set the names.
  for (int i = 0; i < AWEBook->count(); ++i) {
    if (AWEBook->tabBar()->tabData(i).toString() == tab_name) return i;
  }
  return -1;
}

// Returns false to refuse a page. The test counts on the pages from kSoundsPage onwards being the
// ones that need the manager, so a new page that works without it has to be placed before them. An
// index of -1 is accepted and leaves the help context as it is.
bool TfrmPiano::AWEBookChange(QTabWidget* notebook, int new_index) {
  if (notebook == AWEBook && new_index >= kSoundsPage && !state_.flags.manager_present) return false;
  // Every page's window is made with the form, so a change has nothing to
  // create; the page only gives the notebook its help context.
  if (notebook == AWEBook && new_index >= 0 && new_index < kPageCount) {
    // Page 2 gives its own context 10. The MIDI fx page gives that of its inner tab, so inner tab
    // 2 gives 9; max covers an inner notebook with no current tab, whose index is -1. A change of
    // inner tab counts only while the MIDI fx page is in front.
    const int context = kPages[std::size_t(new_index)].help_context;
    help_context_ = context != 0 ? context : kMidiFxHelpContexts[std::size_t(std::max(0, TabMIDIFx->currentIndex()))];
  } else if (notebook == TabMIDIFx && new_index >= 0 && new_index < int(kMidiFxHelpContexts.size()) &&
             AWEBook->currentIndex() == kMidiFxPage) {
    help_context_ = kMidiFxHelpContexts[std::size_t(new_index)];
  }
  return true;
}

bool TfrmPiano::SelectPage(int index) {
  if (index < 0 || index >= kPageCount) return false;
  // setCurrentIndex emits nothing when the page is already in front, so the check and the help
  // context are done by a direct call. This happens at start when the first page is wanted.
  if (index == AWEBook->currentIndex()) return AWEBookChange(AWEBook, index);
  AWEBook->setCurrentIndex(index);
  // The change handler runs inside setCurrentIndex and may already have put the old page back;
  // comparing the index afterwards tells whether the page was accepted.
  return AWEBook->currentIndex() == index;
}

void TfrmPiano::OnAWEBookCurrentChanged(int index) {
  // The signal arrives after the notebook has switched, so a refusal means switching back to
  // shown_page_, the last accepted page. Signals are blocked for that, or the handler would be
  // entered again.
  if (!AWEBookChange(AWEBook, index)) {
    const QSignalBlocker blocked(AWEBook);
    AWEBook->setCurrentIndex(shown_page_);
    return;
  }
  shown_page_ = index;
}

void TfrmPiano::OnTabMIDIFxCurrentChanged(int index) { AWEBookChange(TabMIDIFx, index); }

void TfrmPiano::ShowHelp() {
  // Made at the first request and kept for later ones; being a child of the main window, it is
  // deleted with it.
  if (help_window_ == nullptr) help_window_ = new help::THelpWindow(this);
  help_window_->ShowContext(help_context_);
}

// ---- Application events ---------------------------------------------------------

void TfrmPiano::OnApplicationStateChanged(Qt::ApplicationState state) {
  // The application can still change state after FormDestroy, while its windows go away. The
  // activation object must then be left alone, since the engine has been shut down.
  if (destroyed_) return;
  if (state == Qt::ApplicationActive) {
    // Only a return from another program counts, not the first activation.
    if (was_deactivated_) ApplicationActivate();
  } else if (state == Qt::ApplicationInactive) {
    ApplicationDeactivate();
  }
}

void TfrmPiano::ApplicationActivate() {
  was_deactivated_ = false;
  activation_->Activate();
}

void TfrmPiano::ApplicationDeactivate() {
  // Repeated reports of inactivity count once, so a return to the program is matched with a single
  // Deactivate.
  if (was_deactivated_) return;
  was_deactivated_ = true;
  activation_->Deactivate();
}

void TfrmPiano::ApplicationMinimize() { activation_->Minimize(); }
void TfrmPiano::ApplicationRestore() { activation_->Restore(); }

void TfrmPiano::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || destroyed_) return;
  const bool minimised = isMinimized();
  // This event also comes when the window is maximised or goes to full screen. Only a real change
  // of the minimised state is passed on: maximising a normal window compares false with false and
  // ends here.
  if (minimised == minimised_) return;
  minimised_ = minimised;
  if (minimised) {
    ApplicationMinimize();
  } else {
    ApplicationRestore();
  }
}

// show has no effect on a window that is already visible, so raise is needed to lift it above the
// others; activateWindow then asks for the keyboard focus.
void TfrmPiano::BringToFront() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
    raise();
  }
  activateWindow();
}

// ---- Keys ------------------------------------------------------------------------

bool TfrmPiano::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The filter sits on the application, so returning true here suppresses the tooltips of all its
  // widgets while hints are off.
  if (type == QEvent::ToolTip && !state_.show_hints) return true;
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QMainWindow::eventFilter(watched, event);
  const auto& key_event = static_cast<const QKeyEvent&>(*event);
  // Repeats are left out, so holding the key down counts as one press and not as a row of them.
  if (type == QEvent::KeyPress && key_event.key() == Qt::Key_ScrollLock && !key_event.isAutoRepeat()) {
    hook::FollowScrollLockPress();
  }
  const std::optional<keyboard::KeyMessage> message = TranslateKeyEvent(key_event);
  if (!message || destroyed_) return false;
  // The answer decides what becomes of the key: true ends its handling here, false lets the
  // focused widget have it as usual.
  return controller_->AppMessage(*message);
}

void TfrmPiano::OnWindowSend(const win::Message& message, std::int32_t& result) {
  // The result stays 0 on every path; messages other than key down and key up are ignored.
  result = 0;
  if (destroyed_) return;
  const auto number = message.message;
  if (number != engine::ToNumber(engine::WindowMessage::KeyDown) &&
      number != engine::ToNumber(engine::WindowMessage::KeyUp)) {
    return;
  }
  keyboard::KeyMessage key;
  key.virtual_key = message.wParam;
  key.key_data = static_cast<std::uint32_t>(message.lParam);
  // The hook's message carries only the key; the modifiers are the
  // keyboard's state at this moment (the keyboard is held still until the
  // key is answered).
  key.modifiers = ModifiersOf(QGuiApplication::queryKeyboardModifiers());
  if (number == engine::ToNumber(engine::WindowMessage::KeyDown)) {
    key.event = keyboard::KeyEvent::Down;
    // Only Scroll Lock needs the toggle state (the hook has turned the light
    // over already); asking the X server on every key would hold up the
    // keyboard, which stays frozen until the key is answered.
    const bool scroll_lock_on = key.virtual_key == keyboard::kVkScrollLock && hook::ScrollLockOn();
    controller_->HookedKeyDown(key, scroll_lock_on);
  } else {
    key.event = keyboard::KeyEvent::Up;
    controller_->HookedKeyUp(key);
  }
}

// Counterpart of OnWindowSend for messages whose sender expects no result. After FormDestroy they
// are dropped, since the inputs they report on have been closed.
void TfrmPiano::OnWindowDeliver(const win::Message& message) {
  if (destroyed_) return;
  if (message.message == engine::ToNumber(engine::WindowMessage::MidiInNotify)) MidiInNotifyReceived(message);
}

// ---- Keyboard page buttons that use the settings file ----------------------------

void TfrmPiano::KSaveClick() {
  // Caught here because an exception must not travel out of a slot into Qt's event loop. The
  // message is UTF-8 and is converted to Windows-1252 for the dialogs, which may lose characters.
  try {
    controller_->KSaveClick(*state_.settings_file);
  } catch (const settings::SettingsError& error) {
    dialogs_.MessageBoxNoCapture(text::Utf8ToCp1252Lossy(error.what()), dialogs::MessageKind::Error);
  }
}

void TfrmPiano::KRestoreClick() { controller_->KRestoreClick(*state_.settings_file); }

// ---- About -----------------------------------------------------------------------

void TfrmPiano::btnAboutClick() {
  TfrmAbout about(FromCp1252(state_.manager_version_text), this);
  dialogs_.RunModal(about);
}

// ---- Main window destruction ------------------------------------------------------

void TfrmPiano::closeEvent(QCloseEvent* event) {
  if (RunAndWaitActive()) {
    // An editor is being waited for inside the event loop: let that wait end
    // first, then close for real.
    RequestTermination();
    // This close is refused and tried again after 50 ms, and again as long as the wait goes on.
    // Going ahead now would run FormDestroy while the waiting call is still on the stack beneath
    // it.
    event->ignore();
    QTimer::singleShot(50, this, &QWidget::close);
    return;
  }
  FormDestroy();
  event->accept();
}

// Runs once, whichever of closeEvent and the destructor gets here first. destroyed_ is set before
// the work begins because a step such as ShowWriteError can open a dialog, and events arriving
// meanwhile must find the flag set.
void TfrmPiano::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  RequestTermination();
  // The check is stopped before the inputs are closed, so that it cannot run on closed ones.
  midi_in_check_.stop();
  midi_in_->CloseInputs();
  ClosePlayer();
  DestroySoundFileWindows();
  keyboard::KeyboardEngine& keys = services_.keyboard_engine;
  if (help_window_ != nullptr) help_window_->close();
  services_.engine.UnhookKeyb();
  services_.engine.KillMidiTimer();
  services_.engine.SetFxChord(false);
  services_.engine.SetFxEcho(false);
  services_.engine.SetFxArpegg(false);
  // Has to come before FreeChords.
  SavePatterns();
  // The pattern list itself goes with the Chords/Patterns page's logic.
  services_.engine.FreeChords();
  keys.EndMidi();
  if (state_.flags.manager_present) {
    // The engine is switched to the manager for these last messages, and CloseAweMan comes after
    // the loop, so they go out while it is still open. Each channel gets controller 123 and then
    // 121, both with value 0.
    keys.SetUseAweMan(true);
    for (std::int16_t channel = 0; channel < keyboard::kChannelCount; ++channel) {
      keys.MidiMsg(keyboard::MessageKind::Controller, channel, kAllNotesOff, 0);
      keys.MidiMsg(keyboard::MessageKind::Controller, channel, kResetAllControllers, 0);
    }
    services_.engine.CloseAweMan();
  }
  // Needs the window's position, the current page and the check box, so it must run while the
  // widgets exist, and before the two settings files are let go below.
  WriteShutdownSettings();
  state_.driver_settings.reset();
  state_.settings_file.reset();
}

void TfrmPiano::SaveSettingsNow() {
  // After FormDestroy the values have been written and the files released, so there is nothing
  // left to save.
  if (!destroyed_) WriteShutdownSettings();
}

void TfrmPiano::ShowWriteError(const settings::SettingsError& error) {
  dialogs_.Show(text::Utf8ToCp1252Lossy(error.what()), dialogs::MessageKind::Error);
}

void TfrmPiano::WriteShutdownSettings() {
  // A file that refuses a write gets no more writes (they would fail the
  // same way), but the other files are still written: one read-only driver
  // file must not cost the user the program's own settings.
  if (state_.flags.manager_present) {
    // Both must be there: effect values to write and the driver settings that FormCreate opened.
    if (const auto effects = EffectValuesForShutdown(); effects && state_.driver_settings) {
      try {
        lifecycle::WriteDriverShutdownSettings(*state_.driver_settings, *effects, state_.new_drivers);
      } catch (const settings::SettingsError& error) {
        ShowWriteError(error);
      }
    }
    // The mixer values go into the system settings only when windows_not_3 is false; otherwise the
    // file is not even opened.
    if (const auto mixer = MixerValuesForShutdown(); mixer && !state_.windows_not_3) {
      try {
        settings::SettingsFile system = settings::SettingsFile::OpenSystemSettings(settings::kSystemSettingsName);
        lifecycle::WriteSystemShutdownSettings(system, *mixer);
      } catch (const settings::SettingsError& error) {
        ShowWriteError(error);
      }
    }
  }
  // Empty until FormCreate has opened the settings, and again once FormDestroy has released them.
  if (!state_.settings_file) return;
  try {
    if (state_.flags.manager_present) {
      // In the same try block as the common values, so a failure here also skips those: they go to
      // the same file.
      lifecycle::WriteManagerShutdownSettings(*state_.settings_file, ManagerValuesForShutdown());
    }
    lifecycle::CommonShutdownValues values;
    values.main_window = {x(), y()};
    values.midi_in = state_.midi_in;
    // The NRPN page knows the current state of the table, so it replaces the value copied from
    // state_. In reduced mode there is no such page and the value read at start is written back.
    if (nrpn_) values.midi_in.load_cc_table = nrpn_->CcTableActive();
    values.last_page = AWEBook->currentIndex();
    values.use_pc_keyboard = CheckBox1->isChecked();
    lifecycle::WriteCommonShutdownSettings(*state_.settings_file, values, state_.keyboards);
  } catch (const settings::SettingsError& error) {
    ShowWriteError(error);
  }
}

}  // namespace vantel::shell
