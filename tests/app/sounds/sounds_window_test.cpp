// The Sounds page in the real main window, with the bridge talking to the
// scripted libaweman.so of the bridge tests: what the page's controls send
// to the card's manager, what they show and write, in both driver
// generations.

#include <QGuiApplication>
#include <QTest>

#include "bridge/aweman_abi.h"
#include "tests/app/shell/scripted_manager.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/bridge/fake_aweman.h"
#include "tests/fixtures/sf2_writer.hpp"
#include "app/sounds/info/tfrm_sbk.hpp"
#include "app/sounds/vsf/tfrm_vsf.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Tests drive the Sounds page as a user would and check four outputs: the calls logged by the
// scripted manager, the page's own labels, the text of SBWIN.INI and VANTEL.INI, and the messages
// shown. SetUp scripts the manager and writes the folder and settings, a test may then replace
// either, and StartShown comes last because start-up already queries and displays both. Mark taken
// before an action, with CallsSince after it, separates that action's calls from those of
// start-up.
class SoundsWindowTest : public ShellTest {
 protected:
  // The base class owns home_, so the path is valid here, and the variable is set before SetUp or
  // any test can start the window.
  SoundsWindowTest() {
    // No card of the user's is reached by the wave player or the ports.
    ::setenv("AWE32_SOCKET", (home_.Root() / "no-card" / "card.sock").c_str(), 1);
  }
  ~SoundsWindowTest() override { ::unsetenv("AWE32_SOCKET"); }

  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test dereferences a
    // manager that did not load.
    ASSERT_TRUE(manager_.Loaded()) << "the scripted manager is not on VANTEL_LIBRARY_PATH";
    // 1.43 counts as the new driver generation and 1.42 as the old one. Tests of the old behaviour
    // lower it before they start the window.
    manager_->set_version(1, 43);
    // 28 MB in all, 20000 KB free, counted in 16-bit words.
    manager_->set_dram(28 * 1024 * 512, 20000 * 512);
    // One answer per message, whatever the bank or program asked for, which is why every line of
    // the keyboard's list later ends in the same name.
    manager_->set_text(AWEMAN_GET_INSTRUMENT_INFO, "Grand Piano");
    manager_->set_text(AWEMAN_GET_SYNTH_PATH, "Z:\\usr\\share\\sounds\\sf2\\FluidR3_GM.sf2");
    manager_->set_text(AWEMAN_GET_SBK_INFO, "Piano bank");
    // No wave is loaded: the manager answers an empty path (and its length).
    manager_->set_text(AWEMAN_GET_WAVE_INFO, "");
    // One file of each kind the page treats differently, plus notes.txt, which must never be
    // listed. The four bytes of content are enough because these tests use only names and paths;
    // the test that reads presets writes a real font over piano.sf2.
    for (const char* name : {"piano.sf2", "old.sbk", "hit.wav", "mix.vsf", "notes.txt"}) {
      TempHome::Write(home_.Home() / "SOUNDS" / name, "RIFF");
    }
    Settings("");
  }

  // Writes the whole file anew, so a test's call replaces the one from SetUp. The argument
  // continues the [General] section, so each entry in it needs its own "\r\n". Call it before the
  // window starts. LastPage=2 makes the Sounds page the one on top, which the mouse helpers need.
  void Settings(const std::string& general) {
    TempHome::Write(home_.Home() / "VANTEL.INI",
                    "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=2\r\n" + general);
  }

  // Returns a value, so it can use only the non-fatal EXPECT. page_ is set here and nowhere else;
  // a test that calls Start directly leaves it null.
  TfrmPiano& StartShown() {
    TfrmPiano& window = Start(true);
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    page_ = window.SoundsPage;
    return window;
  }

  // MatchFixedString ignores case. Null stands for both no match and several, so callers also
  // catch a file listed twice.
  QListWidgetItem* File(const QString& name) const {
    const QList<QListWidgetItem*> items = page_->SBKFileBox->findItems(name, Qt::MatchFixedString);
    return items.size() == 1 ? items.front() : nullptr;
  }
  QStringList Files() const {
    QStringList names;
    for (int i = 0; i < page_->SBKFileBox->count(); ++i) names << page_->SBKFileBox->item(i)->text();
    return names;
  }
  // The item's rectangle is in viewport coordinates, so the events go to the viewport and not to
  // the list itself. A failed assertion leaves only this helper; the calling test runs on.
  void ClickFile(const QString& name) {
    QListWidgetItem* item = File(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QListWidget* list = page_->SBKFileBox;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  void DoubleClickFile(const QString& name) {
    QListWidgetItem* item = File(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // As a user's: a click, then the second press arriving as a double-click.
    QListWidget* list = page_->SBKFileBox;
    // Computed once, before the first click, so that all the events land on the same spot.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent by
  // hand. The index is set first so that a slot reading the box finds the new entry.
  void ChooseEmulation(int index) {
    page_->SelectSyn->setCurrentIndex(index);
    emit page_->SelectSyn->activated(index);
  }
  std::string DriverIni() const { return TempHome::Read(home_.Windows() / "SBWIN.INI"); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }

  // The bridge's own error boxes go to the scripted message box too.
  const CurrentMessageService bridge_messages_{messages_};
  ScriptedManager manager_;
  // As a member it exists before the test body starts the window. The SysEx test looks for this
  // exact text in the device list.
  mm::LoopbackOutputPort sysex_driver_{"AWE32 Special SysEx driver"};
  // A QPointer, because the window owns the page: once the page is destroyed this reads null
  // instead of dangling.
  QPointer<sounds::TSoundsPage> page_;
};

TEST_F(SoundsWindowTest, StartUpShowsTheCardsProgramsMemoryAndEmulations) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  EXPECT_THAT(Texts(), IsEmpty());
  ASSERT_NE(page_, nullptr);
  EXPECT_EQ(window.AWEBook->currentWidget()->findChild<sounds::TSoundsPage*>(), page_.data());

  QListWidget* programs = window.KeyboardPage->UInstr;
  ASSERT_EQ(programs->count(), 128);
  // Only the ending is compared, since each line starts with its own program number.
  for (int line = 0; line < 128; ++line) {
    EXPECT_TRUE(programs->item(line)->text().endsWith(" Grand Piano")) << programs->item(line)->text().toStdString();
  }
  EXPECT_EQ(programs->currentRow(), 0);
  // The manager counts 16-bit words and the gauge shows KB, 512 words each: 28 * 1024 * 512 words
  // become 28672, and 20000 * 512 become 20000.
  EXPECT_EQ(window.RAMGauge->Maximum(), 28672);
  EXPECT_EQ(window.RAMGauge->Value(), 20000);

  ASSERT_EQ(page_->SelectSyn->count(), 4);
  // The synth path is split in two: the file name, in capitals, becomes the entry, and the folder
  // with its closing backslash goes into LSynth.
  EXPECT_EQ(page_->SelectSyn->itemText(0), "FLUIDR3_GM.SF2");
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 0);
  EXPECT_EQ(page_->LSynth->text(), "from Z:\\usr\\share\\sounds\\sf2\\");
  EXPECT_EQ(page_->SpinBank->Value(), 1);
  EXPECT_EQ(page_->LSBKdescr->text(), "Piano bank");
  EXPECT_EQ(page_->LNrInstr->text(), "128 presets defined");
  EXPECT_EQ(page_->Browser().Folder(), "C:\\SOUNDS\\");
  EXPECT_EQ(Files(), QStringList({"hit.wav", "mix.vsf", "old.sbk", "piano.sf2"}));
  // No file is selected yet, so none of the buttons has anything to act on.
  for (QToolButton* button : {page_->sbInfo, page_->sbEdit, page_->sbSyx, page_->sbPlay}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
  // New drivers: each program is asked for a wave, then for a single
  // instrument of bank 128 (the keyboard is on bank 0).
  const std::vector<FakeAwemanCall> names = manager_.Calls(AWEMAN_GET_INSTRUMENT_INFO);
  ASSERT_FALSE(names.empty());
  EXPECT_GT(manager_.Count(AWEMAN_GET_WAVE_INFO), 0u);
  EXPECT_THAT(names, Contains(::testing::Field(&FakeAwemanCall::params,
                                               ::testing::Field(&ManagerParams::bank, 128))));
}

TEST_F(SoundsWindowTest, OldDriversOfferNoSoundFont2AndNameByTheBankAlone) {
  manager_->set_version(1, 42);
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  ASSERT_EQ(messages_.Shown().size(), 1u);  // the too-old-driver warning
  // piano.sf2 is on the disk but left out of the list.
  EXPECT_EQ(Files(), QStringList({"hit.wav", "mix.vsf", "old.sbk"}));
  EXPECT_EQ(manager_.Count(AWEMAN_GET_WAVE_INFO), 0u);
  for (const FakeAwemanCall& call : manager_.Calls(AWEMAN_GET_INSTRUMENT_INFO)) {
    EXPECT_NE(call.params.bank, 128) << "no single instrument is asked for";
  }
  EXPECT_EQ(window.KeyboardPage->UInstr->item(3)->text(), "003\u00AB Grand Piano");

  page_->SpinBank->SetValue(5);
  DoubleClickFile("old.sbk");
  // The old generation writes the key as User and two digits. With new drivers the same bank 5 is
  // written as B005.
  EXPECT_THAT(DriverIni(), HasSubstr("[UserBank]\r\nUser05=C:\\SOUNDS\\old.sbk\r\n"));
  EXPECT_EQ(page_->LSBKFile->text(), "OLD.SBK");

  // Taken after the file load, so the scan below sees only what the emulation change sends. With
  // new drivers the same change clears bank 128.
  const std::size_t mark = manager_.Mark();
  ChooseEmulation(1);
  EXPECT_EQ(manager_.Count(AWEMAN_SELECT_SYNTH_BANK), 1u);
  for (const FakeAwemanCall& call : manager_.CallsSince(mark)) EXPECT_NE(call.message, AWEMAN_CLEAR_INSTRUMENT);
}

TEST_F(SoundsWindowTest, DoubleClickLoadsIntoTheCurrentBankAndRecordsIt) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  // The box starts at 1, so a 5 in the load call can only have come from this setting.
  page_->SpinBank->SetValue(5);
  const std::size_t mark = manager_.Mark();
  DoubleClickFile("piano.sf2");
  const std::vector<FakeAwemanCall> loads = manager_.Calls(AWEMAN_LOAD_SBK);
  // A double-click begins with a plain click, so a count of one also shows that selecting a file
  // loads nothing.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].param1, 5u);
  EXPECT_STREQ(loads[0].text, "C:\\SOUNDS\\piano.sf2");
  EXPECT_THAT(DriverIni(), HasSubstr("[UserBank]\r\nB005=C:\\SOUNDS\\piano.sf2\r\n"));
  EXPECT_EQ(page_->LSBKFile->text(), "PIANO.SF2");
  // A null override cursor means the busy cursor, if one was set, has been taken off again. The
  // failure tests check this too, as an early return could leave it on.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Both keyboards' program changes follow, without bank select, through
  // the manager route.
  std::vector<std::uint32_t> sent;
  for (const FakeAwemanCall& call : manager_.CallsSince(mark)) {
    if (call.message == AWEMAN_SEND_MIDI) sent.push_back(std::uint32_t(call.param1));
  }
  // 0xC is program change and the low digit the channel, so channel 1 goes first and then channel
  // 0, both with program 0. The match is exact: a bank select (0xB0 or 0xB1) in between would fail
  // it.
  EXPECT_THAT(sent, ElementsAre(Short(0xC1, 0), Short(0xC0, 0)));
  EXPECT_THAT(Texts(), IsEmpty());
  (void)window;
}

TEST_F(SoundsWindowTest, AFailedLoadIsToldInTheManagersWordsAndNotRecorded) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  StartShown();
  page_->SpinBank->SetValue(6);
  // The queued 6 is the result of the load call, where non-zero means failure. It has nothing to
  // do with bank 6 chosen above.
  manager_->queue_result(AWEMAN_LOAD_SBK, 6);
  DoubleClickFile("piano.sf2");
  EXPECT_THAT(Texts(), ElementsAre("Cannot load C:\\SOUNDS\\piano.sf2"));
  EXPECT_THAT(DriverIni(), Not(HasSubstr("B006")));
  EXPECT_EQ(page_->LSBKFile->text(), "");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SoundsWindowTest, AnEmulationChangeClearsBank128AndIsRecorded) {
  StartShown();
  const std::size_t mark = manager_.Mark();
  ChooseEmulation(1);
  const std::vector<FakeAwemanCall> calls = manager_.CallsSince(mark);
  ASSERT_FALSE(calls.empty());
  // Selecting must be the very first call; the clears follow it.
  EXPECT_EQ(calls[0].message, AWEMAN_SELECT_SYNTH_BANK);
  EXPECT_EQ(calls[0].param1, 1u);
  std::size_t clears = 0;
  for (const FakeAwemanCall& call : calls) {
    if (call.message != AWEMAN_CLEAR_INSTRUMENT) continue;
    EXPECT_EQ(call.param1, 128u);
    // The counter doubles as the expected program number, so the clears must run 0, 1, 2 up to 127
    // without gap or repeat. Other messages in between are allowed.
    EXPECT_EQ(call.param2, clears);
    ++clears;
  }
  EXPECT_EQ(clears, 128u);
  EXPECT_THAT(DriverIni(), HasSubstr("[AWE32]\r\nSynthesizer=1\r\n"));
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 1);
  EXPECT_EQ(page_->SelectSyn->itemText(1), "FluidR3_GM.sf2");  // case as the manager gave it
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SoundsWindowTest, AFailedEmulationChangeShowsTheActiveOneAgain) {
  // The emulation the manager reports as active. The box must return to this entry after the
  // refused choice of 2.
  manager_->set_emulation(0);
  StartShown();
  manager_->queue_result(AWEMAN_SELECT_SYNTH_BANK, 1);
  ChooseEmulation(2);
  EXPECT_THAT(Texts(), ElementsAre("Cannot set synth bank !"));
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_THAT(DriverIni(), Not(HasSubstr("Synthesizer")));
}

TEST_F(SoundsWindowTest, TheKeyboardsBankAndTheGaugesDoubleClickRefresh) {
  TfrmPiano& window = StartShown();
  // Changing the scripted figure alone moves nothing on screen; the gauge follows only when
  // something asks the manager again. Both values are read without waiting, so the refresh must be
  // done when the triggering event returns.
  manager_->set_dram(28 * 1024 * 512, 15000 * 512);
  window.KeyboardPage->SUBank->SetValue(3);
  EXPECT_EQ(window.RAMGauge->Value(), 15000);
  manager_->set_dram(28 * 1024 * 512, 12000 * 512);
  QTest::mouseDClick(window.RAMGauge, Qt::LeftButton);
  EXPECT_EQ(window.RAMGauge->Value(), 12000);
}

TEST_F(SoundsWindowTest, TheClickedFileSetsTheButtonsAndTheMenu) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  StartShown();
  ClickFile("hit.wav");
  EXPECT_TRUE(page_->sbInfo->isEnabled());
  EXPECT_TRUE(page_->sbEdit->isEnabled());
  EXPECT_FALSE(page_->sbSyx->isEnabled());
  EXPECT_TRUE(page_->sbPlay->isEnabled());
  // The menu's texts and states are checked while it is open, since they depend on the file
  // selected at that moment.
  page_->SbMore->click();
  ASSERT_TRUE(WaitUntil([&] { return page_->SBKPopup->isVisible(); }));
  EXPECT_EQ(page_->sbkInfo->text(), "Wav info");
  EXPECT_FALSE(page_->sbkSynth->isEnabled());
  EXPECT_TRUE(page_->sbkWav->isEnabled());
  // Closed so that the next wait for visibility is met by a new opening, not by the menu still on
  // screen.
  page_->SBKPopup->close();

  ClickFile("piano.sf2");
  EXPECT_TRUE(page_->sbSyx->isEnabled());
  EXPECT_FALSE(page_->sbPlay->isEnabled());
  page_->SbMore->click();
  ASSERT_TRUE(WaitUntil([&] { return page_->SBKPopup->isVisible(); }));
  EXPECT_EQ(page_->sbkInfo->text(), "&Presets..");
  EXPECT_TRUE(page_->sbkSynth->isEnabled());
  EXPECT_FALSE(page_->sbkWav->isEnabled());
  page_->SBKPopup->close();
}

// Builds the expected message: 0xF0, the six letters AWE32U, the bank as one byte, the path
// without a terminating zero, 0xF7. For bank 4 and C:\SOUNDS\piano.sf2 that is 1 + 6 + 1 + 19 + 1
// = 28 bytes.
sysex::Message UserBankBytes(std::uint8_t bank, std::string_view path) {
  sysex::Message message;
  // The literal is in two pieces because a hex escape takes every hex digit after it: written as
  // one, the A of AWE32U would become part of the number.
  for (const char c : std::string_view("\xF0" "AWE32U")) message.push_back(std::uint8_t(c));
  message.push_back(bank);
  for (const char c : path) message.push_back(std::uint8_t(c));
  message.push_back(0xF7);
  return message;
}

TEST_F(SoundsWindowTest, SendSysExNeedsADeviceAndReachesIt) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  page_->SpinBank->SetValue(4);
  ClickFile("piano.sf2");
  page_->SyxSend->trigger();  // the manager route: nowhere to go
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_THAT(messages_.Shown()[0].text, HasSubstr("nowhere to go"));
  EXPECT_TRUE(sysex_driver_.Take().empty());

  const int entry = window.LMidiDevs->findText(QStringLiteral("AWE32 Special SysEx driver"));
  // Rejects -1, which findText returns for a missing entry, and also 0, the first entry.
  ASSERT_GT(entry, 0);
  window.LMidiDevs->setCurrentIndex(entry);
  // Setting the index in code does not count as a user's choice, so the change handler is called
  // directly.
  window.Keyboard().LMidiDevsChange();
  // Throws away whatever the device switch itself sent, so that exactly one message is expected
  // below.
  sysex_driver_.Take();
  page_->SyxSend->trigger();
  std::vector<mm::LoopbackMessage> received = sysex_driver_.Take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].is_long);
  EXPECT_EQ(received[0].bytes, UserBankBytes(4, "C:\\SOUNDS\\piano.sf2"));
  // Still the one message from the first attempt: the successful send reports nothing.
  EXPECT_EQ(messages_.Shown().size(), 1u);
}

TEST_F(SoundsWindowTest, SaveSysExWritesTheFileOrSaysWhyNot) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  page_->SpinBank->SetValue(4);
  ClickFile("mix.vsf");
  // The answer has to be waiting before the click, because the file dialog is answered while the
  // click is being handled.
  files_.Answer(std::string("C:\\SOUNDS\\MIX.SYX"));
  page_->sbSyx->click();
  ASSERT_EQ(files_.Requests().size(), 1u);
  EXPECT_EQ(files_.Requests()[0].title, "Save SysEx for loading mix.vsf");
  EXPECT_EQ(files_.Requests()[0].folder, "C:\\SOUNDS\\");
  const std::string written = TempHome::Read(home_.Home() / "SOUNDS" / "MIX.SYX");
  const sysex::Message expected = UserBankBytes(4, "C:\\SOUNDS\\mix.vsf");
  EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
  EXPECT_TRUE(window.State().flags.capture_keys) << "capture is back after the dialog";

  files_.Answer(std::string("C:\\NO SUCH FOLDER\\MIX.SYX"));
  // Takes the menu's action where the first half used the button; both ask for a file name in the
  // same way.
  page_->Sysx->trigger();
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].kind, dialogs::MessageKind::Error);
  EXPECT_THAT(messages_.Shown()[0].text, HasSubstr("Cannot write C:\\NO SUCH FOLDER\\MIX.SYX"));
}

TEST_F(SoundsWindowTest, DeleteRemovesTheFileOnlyAfterYes) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  StartShown();
  ClickFile("old.sbk");
  messages_.Answer(dialogs::Answer::No);
  page_->sbkDel->trigger();
  EXPECT_TRUE(std::filesystem::exists(home_.Home() / "SOUNDS" / "old.sbk"));
  messages_.Answer(dialogs::Answer::Yes);
  // Triggered without another click, so the selection has to survive the answer No.
  page_->sbkDel->trigger();
  ASSERT_EQ(messages_.Shown().size(), 2u);
  EXPECT_EQ(messages_.Shown()[1].text, "OLD.SBK will be deleted !\r Are you sure ?");
  EXPECT_FALSE(std::filesystem::exists(home_.Home() / "SOUNDS" / "old.sbk"));
  // The list drops the deleted file by itself, with no refresh by the test.
  EXPECT_EQ(Files(), QStringList({"hit.wav", "mix.vsf", "piano.sf2"}));
}

TEST_F(SoundsWindowTest, ShutdownKeepsTheBrowsersFolder) {
  StartShown();
  EXPECT_EQ(page_->Browser().Folder(), "C:\\");
  // Given without a closing backslash, yet saved with one, the form in which SBKPath is read at
  // start-up.
  ASSERT_TRUE(page_->Browser().SetFolder("C:\\SOUNDS"));
  // The settings are read only after the shutdown, which is when the folder is written.
  Stop();
  EXPECT_THAT(ProgramSettings(), HasSubstr("SBKPath=C:\\SOUNDS\\\r\n"));
}

TEST_F(SoundsWindowTest, AFolderThatIsGoneIsNotRestored) {
  Settings("SBKPath=C:\\GONE\\\r\n");
  StartShown();
  EXPECT_EQ(page_->Browser().Folder(), "C:\\");
  EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(SoundsWindowTest, ReducedModeHasNoSoundsPage) {
  // Start(false) gives the reduced window. The page pointer and Sounds() are then null, so code
  // reached from RefreshBankDisplay must cope without them and still fill all 128 lines.
  TfrmPiano& window = Start(false);
  EXPECT_TRUE(window.SoundsPage.isNull());
  EXPECT_EQ(window.Sounds(), nullptr);
  window.RefreshBankDisplay();
  EXPECT_EQ(window.KeyboardPage->UInstr->count(), 128);
}

TEST_F(SoundsWindowTest, TheInformationWindowListsABankTestsAPresetAndCopiesPresetsIntoTheVirtualBank) {
  vantel::test::FixtureFont font;
  vantel::test::FixturePreset piano;
  piano.name = "Soft Piano";
  piano.program = 5;
  vantel::test::FixturePreset strings;
  strings.name = "Strings";
  strings.bank = 8;
  strings.program = 48;
  font.presets = {piano, strings};
  // Replaces the four-byte stand-by file with a real font, since this window reads the presets out
  // of it.
  vantel::test::WriteFile(home_.Home() / "SOUNDS" / "piano.sf2", vantel::test::BuildSf2(font));
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  TfrmPiano& window = StartShown();
  ClickFile("piano.sf2");
  page_->sbInfo->click();
  auto* info = window.findChild<sounds::info::TfrmSBK*>();
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->isVisible());
  EXPECT_EQ(info->LInstr->text(), "2 presets");
  ASSERT_EQ(info->LstInstr->count(), 2);
  // Bank, two blanks, program, name. The second preset has bank 8 and program 48, so swapped
  // fields would show.
  EXPECT_EQ(info->LstInstr->item(0)->text(), "000  005: Soft Piano");
  EXPECT_EQ(info->LstInstr->item(1)->text(), "008  048: Strings");

  // Testing the first on the upper keyboard loads it into that keyboard's
  // bank and program (0, 0) from the file shown.
  info->LstInstr->setCurrentRow(0);
  // Leaves the start-up calls out, so that the count of loads below covers only the preset test.
  manager_->reset();
  info->LoadUp->trigger();
  const std::vector<FakeAwemanCall> loads = manager_.Calls(AWEMAN_LOAD_INSTRUMENT);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_THAT(std::string(loads[0].text), HasSubstr("piano.sf2"));
  // The source is the preset's own place in the file, program 5 of bank 0, as opposed to the
  // keyboard's target of 0, 0.
  EXPECT_EQ(loads[0].text_source, AWEMAN_SOURCE(5, 0));

  // Both presets into the Virtual SoundFont editor, numbered by its lines.
  info->LstInstr->item(0)->setSelected(true);
  info->LstInstr->item(1)->setSelected(true);
  info->Addvb->trigger();
  auto* vsf = window.findChild<sounds::TfrmVSF*>();
  ASSERT_NE(vsf, nullptr);
  EXPECT_TRUE(vsf->isVisible());
  ASSERT_EQ(vsf->LVBank->count(), 2);
  // Left of the equals sign is the place in the virtual bank, right of it the source. Strings,
  // bank 8 and program 48 in its file, is on the second line and so becomes 000:001.
  EXPECT_EQ(vsf->LVBank->item(0)->text(), "000:000=000:005-C:\\SOUNDS\\piano.sf2/Soft Piano");
  EXPECT_EQ(vsf->LVBank->item(1)->text(), "000:001=008:048-C:\\SOUNDS\\piano.sf2/Strings");
  EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(SoundsWindowTest, EditOpensTheSelectedWaveInTheEditorVantelIniNamesWithItsPathAsOneArgument) {
  // A folder and a file name with blanks: the path reaches the editor
  // whole, as one argument, and no shell ever sees it.
  TempHome::Write(home_.Home() / "MY SOUNDS" / "take 1.wav", "RIFF");
  const std::filesystem::path editor = home_.Root() / "editor.sh";
  const std::filesystem::path received = home_.Root() / "received.txt";
  // Prints each argument on a line of its own. A path split at its blanks would arrive as three
  // lines instead of one.
  TempHome::Write(editor, "printf '%s\\n' \"$@\" > '" + received.string() + "'\n");
  // Run through /bin/sh, the script needs no execute permission. The setting's own option, --open,
  // has to come before the path.
  Settings("SBKPath=C:\\MY SOUNDS\\\r\nWavEditor=/bin/sh " + editor.string() + " --open\r\n");
  StartShown();
  ClickFile("take 1.wav");
  page_->sbEdit->click();
  // Read straight after the click, so the click must return only once the editor has ended. The
  // path arrives in the host's form, not as C:\.
  EXPECT_EQ(TempHome::Read(received), "--open\n" + (home_.Home() / "MY SOUNDS" / "take 1.wav").string() + "\n");
  EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
  EXPECT_FALSE(window_->isMinimized());
}

TEST_F(SoundsWindowTest, EditOfAWaveWithoutAnEditorSaysSo) {
  Settings("SBKPath=C:\\SOUNDS\\\r\n");
  StartShown();
  ClickFile("hit.wav");
  page_->sbEdit->click();
  EXPECT_THAT(Texts(), ::testing::ElementsAre("Editor not specified in VANTEL.INI"));
}

TEST_F(SoundsWindowTest, TheScriptEditorShowsThePlayersScriptAndWritesTheMixerPagesValues) {
  // The comment line counts as a line of the script, hence two lines in the editor. The pause
  // keeps the player inside the script while the editor is opened.
  TempHome::Write(home_.Home() / "SOUNDS" / "SHOW.MPS", "* evening\r\nPAUSE 30\r\n");
  TfrmPiano& window = StartShown();
  ASSERT_TRUE(window.RunPlayScript(home_.Home() / "SOUNDS" / "SHOW.MPS"));
  EXPECT_EQ(window.PlayerStripWidget()->LMidf->text(), "Pause..");

  // "Script editor.." opens the editor on the script the player holds.
  page_->SpeedButton4->click();
  playscript::TDlgPlay& editor = *window.ScriptEditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return editor.isVisible(); }));
  ASSERT_EQ(editor.LScript->count(), 2);
  EXPECT_EQ(editor.LScript->item(1)->text(), "PAUSE 30");
  EXPECT_EQ(editor.mpsLabel->text(), "SHOW.MPS");

  // "Set mixer" adds the ten values the Mixer page shows, in script order.
  using mixer::MixerSlider;
  mixer::MixerController& mixer = *window.Mixer();
  mixer.AssignGain(4);
  // With the gain of 4 all ten values differ, so two sliders exchanged in the written line cannot
  // go unnoticed.
  const std::pair<MixerSlider, int> settings[] = {
      {MixerSlider::Master, 20}, {MixerSlider::Treble, 9}, {MixerSlider::Bass, 7},
      {MixerSlider::Dac, 25},    {MixerSlider::Midi, 18},  {MixerSlider::DigitalTreble, 5},
      {MixerSlider::DigitalBass, 3}, {MixerSlider::LineIn, 11}, {MixerSlider::CD, 13}};
  for (const auto& [slider, value] : settings) mixer.AssignSlider(slider, value);
  // Picks the command that btAdd will add. As with the emulation box, the signal must be emitted
  // by hand after the index is set.
  editor.FType->setCurrentIndex(5);
  emit editor.FType->activated(5);
  editor.btAdd->click();
  const QString expected = QStringLiteral("MIXER 4,20,9,7,25,18,5,3,11,13");
  // The new line goes to the end, after PAUSE 30, and the two existing lines stay.
  ASSERT_EQ(editor.LScript->count(), 3);
  EXPECT_EQ(editor.LScript->item(2)->text(), expected);
  editor.hide();
}

}  // namespace
}  // namespace vantel::shell::testing
