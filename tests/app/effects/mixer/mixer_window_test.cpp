// The Mixer page in the real main window, with the bridge talking to the
// scripted libaweman.so of the bridge tests and the card's ports on the
// recording port model: what the page's controls write to the mixer's
// registers, what start-up and activation read, the saved settings through
// MixerMenu and the name dialog, the .syx file, and what shutdown writes.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/io/recording_port_io.hpp"
#include "tests/app/shell/scripted_manager.hpp"
#include "tests/app/shell/shell_fixture.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The fixture registers its backend under this name and puts the same name in VANTEL_PORTIO, so
// both must use the one constant.
constexpr const char* kRecordingBackend = "mixer-test-recording";

// What the card's mixer holds when the window opens its ports.
std::function<void(io::RecordingPortIo&)>& CardAtStart() {
  // A test assigns this before it starts the window, because the backend factory runs it when the
  // ports are created. An empty function leaves the port model as constructed.
  static std::function<void(io::RecordingPortIo&)> prepare;
  return prepare;
}

// Answers the next modal dialog that has a line edit: types the text and
// presses Return, as the user would.
void AnswerNameDialog(const QString& text, int tries = 300) {
  // The dialog runs its own event loop inside the call that opens it, so the answer has to be
  // scheduled beforehand. When no dialog is up yet the timer is set again, 10 ms at a time; after
  // 300 retries, about three seconds, it gives up without a word.
  QTimer::singleShot(10, [text, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* edit = modal != nullptr ? modal->findChild<QLineEdit*>() : nullptr;
    if (edit == nullptr) {
      if (tries > 0) AnswerNameDialog(text, tries - 1);
      return;
    }
    // Whatever the edit already holds is selected, so that the typed text replaces it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

// Builds a MIXER.DAT record independently of EncodeRecord. The name is copied whole, so callers
// pass it already cut to 15 characters; the values start at byte 16 in file order, with the gain
// eighth.
std::vector<std::uint8_t> MixerRecord(const std::string& name, std::array<std::uint8_t, 10> values) {
  std::vector<std::uint8_t> record(26, 0);
  record[0] = std::uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  std::copy(values.begin(), values.end(), record.begin() + 16);
  return record;
}

// Fixture for the page in a running window. The constructor selects the recording ports; a test
// then prepares the card, VANTEL.INI and MIXER.DAT, and only afterwards calls StartShown, since
// start-up reads all three. Ports, Register and page_ are usable from then on.
class MixerWindowTest : public ShellTest {
 protected:
  MixerWindowTest() {
    io::RegisterPortIoBackend(kRecordingBackend, [] {
      auto ports = std::make_unique<io::RecordingPortIo>();
      if (CardAtStart()) CardAtStart()(*ports);
      return ports;
    });
    ::setenv("VANTEL_PORTIO", kRecordingBackend, 1);
    // Nothing reaches a card of the user's.
    ::setenv("AWE32_SOCKET", (home_.Root() / "no-card" / "card.sock").c_str(), 1);
  }
  ~MixerWindowTest() override {
    ::unsetenv("VANTEL_PORTIO");
    ::unsetenv("AWE32_SOCKET");
    // The function is static and outlives the fixture, so without this one test's card would carry
    // over into the next.
    CardAtStart() = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, and the next line already needs
    // the loaded manager.
    ASSERT_TRUE(manager_.Loaded()) << "the scripted manager is not on VANTEL_LIBRARY_PATH";
    manager_->set_version(1, 43);
    Settings("");
  }

  // The extra text lands in the [General] section, so it must be whole lines, each ending in \r\n.
  void Settings(const std::string& general) {
    TempHome::Write(home_.Home() / "VANTEL.INI",
                    "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=5\r\n" + general);
  }
  // Records follow one another with no header or separator.
  void WriteMixerDat(const std::vector<std::vector<std::uint8_t>>& records) {
    std::string bytes;
    for (const auto& record : records) bytes.append(record.begin(), record.end());
    TempHome::Write(home_.Home() / "MIXER.DAT", bytes);
  }
  std::string MixerDat() const { return TempHome::Read(home_.Home() / "MIXER.DAT"); }

  TfrmPiano& StartShown() {
    TfrmPiano& window = Start(true);
    window.show();
    // An ASSERT cannot be used in a function that returns a value, so a window that never shows is
    // reported and the test goes on.
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    page_ = window.MixerPage;
    return window;
  }
  // Gives the very port model the window uses: what a test sets here is what the page reads next,
  // and what the page writes can be seen here.
  io::RecordingPortIo& Ports() const {
    auto* ports = dynamic_cast<io::RecordingPortIo*>(window_->State().port_io.get());
    EXPECT_NE(ports, nullptr);
    return *ports;
  }
  std::uint8_t Register(std::uint8_t reg) const { return Ports().Mixer().Register(reg); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent by
  // hand.
  void Choose(int index) {
    page_->cmbMixer->setCurrentIndex(index);
    emit page_->cmbMixer->activated(index);
  }
  bool OpenMenu() { return page_->MixerMenu->PopupFor(page_->cmbMixer, page_->cmbMixer->mapToGlobal(QPoint(4, 4))); }

  // Declared before manager_, so that it is constructed first and destroyed last.
  const CurrentMessageService bridge_messages_{messages_};
  ScriptedManager manager_;
  // A QPointer, because the window owns the page: it turns null when the page is deleted.
  QPointer<mixer::TMixerPage> page_;
};

TEST_F(MixerWindowTest, StartUpShowsTheCardsMixerTheSavedToneAndTheSavedSettings) {
  CardAtStart() = [](io::RecordingPortIo& ports) {
    io::Sb16MixerRegisters& mixer = ports.Mixer();
    // Volume registers hold the level in their top five bits, hence the shift by 3; the tone
    // registers below use the top four and shift by 4.
    mixer.SetRegister(0x30, 24 << 3);
    mixer.SetRegister(0x31, 12 << 3);  // the right differs: both end at the left's value
    mixer.SetRegister(0x32, 20 << 3);
    mixer.SetRegister(0x33, 20 << 3);
    mixer.SetRegister(0x44, 8 << 4);
    mixer.SetRegister(0x45, 8 << 4);
    // Only this gain register is set, and 0x80 in it must show as x4.
    mixer.SetRegister(0x42, 0x80);
    mixer.SetRegister(0x3C, 0x18);  // the line switched on at level 0
  };
  WriteMixerDat({MixerRecord("Morning", {}), MixerRecord("Night", {})});
  Settings("Treble=9\r\nBass=3\r\n");
  TfrmPiano& window = StartShown();
  EXPECT_THAT(Texts(), IsEmpty());
  ASSERT_NE(page_, nullptr);
  ASSERT_NE(window.Mixer(), nullptr);
  EXPECT_EQ(page_->objectName(), "PanelMixer");
  EXPECT_EQ(window.AWEBook->currentWidget()->findChild<mixer::TMixerPage*>(), page_.data());

  EXPECT_EQ(page_->SldMaster->Value(), 24);
  EXPECT_EQ(page_->LMaster->text(), "24");
  EXPECT_EQ(page_->sldDAC->Value(), 20);
  EXPECT_EQ(page_->sldTreble->Value(), 8);
  EXPECT_EQ(page_->LGain->text(), "x4");
  // The button follows the switch bits in 0x3C, not the level, so it is down although the line's
  // level is 0.
  EXPECT_TRUE(page_->kLineIn->isChecked());
  EXPECT_FALSE(page_->kCD->isChecked());
  EXPECT_EQ(page_->STreble->Value(), 9);
  EXPECT_EQ(page_->LDTreble->text(), "9");
  EXPECT_EQ(page_->SBass->Value(), 3);
  EXPECT_EQ(page_->LDBass->text(), "3");
  // Start-up writes the left level over the right one: 12 becomes 24.
  EXPECT_EQ(Register(0x31), 24 << 3);
  EXPECT_EQ(Register(0x3C), 0x18);

  ASSERT_EQ(page_->cmbMixer->count(), 2);
  EXPECT_EQ(page_->cmbMixer->itemText(1), "Night");
  // The saved settings are listed but none is chosen, so the sliders keep what the card held.
  EXPECT_EQ(page_->cmbMixer->currentIndex(), -1);
  EXPECT_EQ(page_->cmbMixer->toolTip(), "right-click for menu");
  EXPECT_EQ(page_->SldMaster->toolTip(), "Master Volume");
  EXPECT_EQ(page_->kCD->toolTip(), "Enable/Disable CD ");
}

TEST_F(MixerWindowTest, ThePagesControlsWriteTheMixersRegisters) {
  StartShown();
  page_->SldMaster->SetValue(20);
  // 20 shifted left by 3 is 0xA0, written to left and right alike.
  EXPECT_EQ(Register(0x30), 0xA0);
  EXPECT_EQ(Register(0x31), 0xA0);
  EXPECT_EQ(page_->LMaster->text(), "20");

  page_->SLineIn->SetValue(5);
  EXPECT_EQ(Register(0x38), 5 << 3);
  // Moving the level up from 0 also switches the input on, both of its bits in 0x3C.
  EXPECT_EQ(Register(0x3C) & 0x18, 0x18);
  EXPECT_TRUE(page_->kLineIn->isChecked());
  page_->kLineIn->click();
  EXPECT_FALSE(page_->kLineIn->isChecked());
  EXPECT_EQ(Register(0x3C) & 0x18, 0);
  EXPECT_EQ(Register(0x38), 5 << 3) << "the button leaves the level";

  // Two steps up from the starting gain x1 pass x2 and end at x4.
  emit page_->SGain->OnUpClick(page_->SGain);
  emit page_->SGain->OnUpClick(page_->SGain);
  EXPECT_EQ(page_->LGain->text(), "x4");
  EXPECT_EQ(Register(0x41), 0x80);
  EXPECT_EQ(Register(0x42), 0x80);

  page_->sldBass->SetValue(2);
  // A double click puts a tone slider back to its middle: 8 for the card's tone, which is 0x80 in
  // the register, and 6 for the digital tone further down.
  QTest::mouseDClick(page_->sldBass, Qt::LeftButton, {}, page_->sldBass->rect().center());
  EXPECT_EQ(page_->sldBass->Value(), 8);
  EXPECT_EQ(page_->LBass->text(), "8");
  EXPECT_EQ(Register(0x46), 0x80);
  EXPECT_EQ(Register(0x47), 0x80);

  page_->STreble->SetValue(9);
  EXPECT_EQ(window_->Mixer()->DigitalTreble(), 9);
  QTest::mouseDClick(page_->STreble, Qt::LeftButton, {}, page_->STreble->rect().center());
  EXPECT_EQ(page_->STreble->Value(), 6);
  EXPECT_EQ(page_->LDTreble->text(), "6");
  EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MixerWindowTest, ASettingSavedThroughMixerMenuIsRecalledFromCmbMixer) {
  StartShown();
  ASSERT_TRUE(OpenMenu());
  EXPECT_TRUE(page_->MixerMenu->Sysex->isEnabled());
  // Nothing is chosen in cmbMixer yet, so there is no setting to rename or delete.
  EXPECT_FALSE(page_->MixerMenu->Rename->isEnabled());
  EXPECT_FALSE(page_->MixerMenu->Delete->isEnabled());
  page_->MixerMenu->close();

  page_->SldMaster->SetValue(24);
  page_->SCD->SetValue(12);
  emit page_->SGain->OnUpClick(page_->SGain);
  // Must come before the trigger, which does not return until the name dialog is closed.
  AnswerNameDialog(QStringLiteral("Evening Practice 12"));
  page_->MixerMenu->SaveNew->trigger();
  // Untouched controls are stored too: the digital tones at 6 and 6, and gain 2 after one step up.
  // The CD level 12 comes last.
  const std::vector<std::uint8_t> expected = MixerRecord("Evening Practic", {24, 0, 0, 0, 0, 6, 6, 2, 0, 12});
  EXPECT_EQ(MixerDat(), std::string(expected.begin(), expected.end()));
  ASSERT_EQ(page_->cmbMixer->count(), 1);
  // Until the file is read again the list shows the full name, although the record holds only 15
  // characters of it.
  EXPECT_EQ(page_->cmbMixer->itemText(0), "Evening Practice 12");
  EXPECT_EQ(page_->cmbMixer->currentIndex(), 0);

  page_->SldMaster->SetValue(3);
  page_->SCD->SetValue(0);
  // Level 0 switches the input off, so the recall below has to restore the switch as well as the
  // level.
  EXPECT_FALSE(page_->kCD->isChecked());
  Choose(0);
  EXPECT_EQ(page_->SldMaster->Value(), 24);
  EXPECT_EQ(Register(0x30), 24 << 3);
  EXPECT_EQ(page_->SCD->Value(), 12);
  EXPECT_TRUE(page_->kCD->isChecked());
  EXPECT_EQ(Register(0x3C) & 0x06, 0x06);

  ASSERT_TRUE(OpenMenu());
  EXPECT_TRUE(page_->MixerMenu->Rename->isEnabled());
  EXPECT_TRUE(page_->MixerMenu->Delete->isEnabled());
  page_->MixerMenu->close();
  // The answer is queued first, because Delete asks its question during the trigger.
  messages_.Answer(dialogs::Answer::Yes);
  page_->MixerMenu->Delete->trigger();
  EXPECT_THAT(Texts(), ElementsAre("\"Evening Practice 12\" settings will be lost. Are you sure ?"));
  EXPECT_EQ(page_->cmbMixer->count(), 0);
  // Deleting the last setting removes the file instead of leaving an empty one.
  EXPECT_FALSE(std::filesystem::exists(home_.Home() / "MIXER.DAT"));
}

TEST_F(MixerWindowTest, SaveSysExWritesTheSixteenByteFile) {
  StartShown();
  page_->SldMaster->SetValue(24);
  files_.Answer(std::string("C:\\MIX.SYX"));
  ASSERT_TRUE(OpenMenu());
  page_->MixerMenu->Sysex->trigger();
  ASSERT_EQ(files_.Requests().size(), 1u);
  EXPECT_EQ(files_.Requests()[0].title, "Save SysEx for mixer output settings");
  const std::string written = TempHome::Read(home_.Home() / "MIX.SYX");
  ASSERT_EQ(written.size(), 16u);
  // The literal is split after \xF0 because the A that follows would be read as another hex digit.
  // The eighth byte, 0x18, is the master level 24.
  EXPECT_EQ(written.substr(0, 8), std::string("\xF0" "AWE32M\x18", 8));
  EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(MixerWindowTest, ActivationShowsWhatAnotherProgramDidToTheMixer) {
  TfrmPiano& window = StartShown();
  // Starts from another level, so that the 25 seen later can only have come from the registers.
  page_->SldMidi->SetValue(10);
  Ports().Mixer().SetRegister(0x34, 25 << 3);
  Ports().Mixer().SetRegister(0x35, 25 << 3);
  Ports().Mixer().SetRegister(0x3C, 0x06);
  // The registers are read again on activation, so the window is first made inactive.
  window.ApplicationDeactivate();
  window.ApplicationActivate();
  EXPECT_EQ(page_->SldMidi->Value(), 25);
  EXPECT_EQ(page_->LMidi->text(), "25");
  EXPECT_TRUE(page_->kCD->isChecked());
}

TEST_F(MixerWindowTest, ShutdownWritesTheLevelsToSystemIniAndTheDigitalToneToVantelIni) {
  ::setenv("VANTEL_SYSTEM_VERSION", "3.10", 1);
  Settings("Treble=9\r\nBass=3\r\n");
  StartShown();
  page_->SldMaster->SetValue(24);
  page_->sldTreble->SetValue(7);
  page_->sldBass->SetValue(9);
  page_->sldDAC->SetValue(20);
  page_->SldMidi->SetValue(26);
  page_->SBass->SetValue(5);
  // The settings are written during shutdown, so both files are read only after this.
  Stop();
  ::unsetenv("VANTEL_SYSTEM_VERSION");
  // The card's levels and tone go here as left and right pairs, both halves equal because each
  // slider drives both channels.
  EXPECT_THAT(TempHome::Read(home_.Windows() / "SYSTEM.INI"),
              HasSubstr("[sndblst.drv]\r\nMasterVolume=24,24\r\nTrebleTone=7,7\r\nBassTone=9,9\r\n"
                        "VoiceVolume=20,20\r\nFMVolume=26,26\r\n"));
  // The digital tone goes to the program's own settings: Treble keeps the 9 it was started with,
  // Bass has the slider's 5.
  EXPECT_THAT(ProgramSettings(), HasSubstr("Treble=9\r\nBass=5\r\n"));
}

TEST_F(MixerWindowTest, WithoutTheCardsPortsTheFirstChangeSaysWhy) {
  ::setenv("VANTEL_PORTIO", "mixer-test-none-such", 1);
  TfrmPiano& window = StartShown();
  // Start-up without ports is silent; the message waits for the first change that needs the card.
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(window.State().card, nullptr);
  page_->SldMaster->SetValue(3);
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_THAT(messages_.Shown()[0].text, HasSubstr("The card's mixer cannot be reached"));
  EXPECT_THAT(messages_.Shown()[0].text, HasSubstr("mixer-test-none-such"));
  // The page still follows the slider when the card cannot be written.
  EXPECT_EQ(page_->LMaster->text(), "3");
}

TEST_F(MixerWindowTest, ReducedModeHasNoMixerPage) {
  TfrmPiano& window = Start(false);
  // Without the page there is no mixer object either, so code that uses Mixer() in reduced mode
  // has to expect null.
  EXPECT_EQ(window.MixerPage, nullptr);
  EXPECT_EQ(window.Mixer(), nullptr);
  EXPECT_FALSE(window.AWEBook->isTabVisible(TfrmPiano::kMixerPage));
}

}  // namespace
}  // namespace vantel::shell::testing
