// The FX Manager page in the real main window, the bridge talking to the
// scripted libaweman.so of the bridge tests and the card's ports on the
// recording port model: start-up from the card's variations, the writes at
// shutdown, the equaliser in both driver generations, saving through the
// real name dialog TfrmEfx, and "Send SysEx".

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/effects/fx_manager/tfrm_efx.hpp"
#include "bridge/aweman_abi.h"
#include "platform/io/recording_port_io.hpp"
#include "tests/app/shell/scripted_manager.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/bridge/fake_aweman.h"

namespace vantel::shell::testing {
namespace {

using fx_manager::EffectKind;
using fx_manager::TfrmEfx;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kPortBackend = "fx-manager-recording";

// The sign is appended as a QChar because a lone AE byte is not valid UTF-8.
QString Registered(const char* name) { return QString::fromUtf8(name) + QChar(0xAE); }

// Runs `answer` on the name dialog once it is open; a dialog the answer left
// open is cancelled, so a failing test does not wait for ever.
void WhenNameDialogOpens(std::function<void(TfrmEfx&)> answer) {
  // Call this before the action that opens the dialog. That action blocks in the dialog's own
  // event loop, and it is this loop that fires the timer and runs the answer. The answer may
  // therefore capture the test's locals by reference.
  QTimer::singleShot(0, [answer = std::move(answer)] {
    TfrmEfx* dialog = nullptr;
    // The assignment is the condition: the cast gives null while no modal widget is active or
    // another kind of dialog is, and the wait goes on.
    ASSERT_TRUE(WaitUntil([&] { return (dialog = qobject_cast<TfrmEfx*>(QApplication::activeModalWidget())); }));
    answer(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
}

class FxManagerWindowTest : public ShellTest {
 protected:
  // The environment has to be ready before a test calls Start, so it is set here and not in the
  // test bodies.
  FxManagerWindowTest() {
    ::setenv("AWE32_SOCKET", (home_.Root() / "no-card" / "card.sock").c_str(), 1);
    io::RegisterPortIoBackend(kPortBackend, [] { return std::make_unique<io::RecordingPortIo>(); });
    ::setenv("VANTEL_PORTIO", kPortBackend, 1);
  }
  // Environment variables belong to the whole process and would otherwise reach the tests that run
  // after this one.
  ~FxManagerWindowTest() override {
    ::unsetenv("VANTEL_PORTIO");
    io::RegisterPortIoBackend(kPortBackend, nullptr);
    ::unsetenv("AWE32_SOCKET");
  }

  void SetUp() override {
    ASSERT_TRUE(manager_.Loaded()) << "the scripted manager is not on VANTEL_LIBRARY_PATH";
    manager_->set_version(1, 43);
    Settings("");
  }

  // Writes the whole VANTEL.INI. The text in `general` lands inside [General], ahead of the next
  // section, so each of its lines must end in \r\n. Tests call this before Start to replace the
  // plain settings from SetUp.
  void Settings(const std::string& general) {
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=4\r\n" + general +
                                                     "[Reverb parameters]\r\nOutput level=43h@A20h\r\n");
  }
  // Sets what the scripted manager reports as the card's current variations. Call it before the
  // window starts, since start-up is when they are read.
  void CardEffects(std::uint16_t reverb, std::uint16_t chorus) {
    ManagerParams params{};
    params.reverb_type = reverb;
    params.chorus_type = chorus;
    manager_->set_effects(&params);
  }

  // Starts the full window and fills page_, which the tests use from then on. A test that calls
  // Start directly must set page_ itself.
  TfrmPiano& StartShown() {
    TfrmPiano& window = Start(true);
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    page_ = window.FxManagerPage;
    return window;
  }
  // Needs a started window. The cast to a reference throws std::bad_cast if the window runs on
  // another port backend.
  io::RecordingPortIo& Ports() { return dynamic_cast<io::RecordingPortIo&>(*window_->State().port_io); }
  std::uint16_t Register(card::EmuRegister reg) {
    // The base 0x620 must agree with the EmuBase line that Settings writes, or the register's port
    // would not decode to the right cell.
    return Ports().Emu().Cell(std::uint8_t(reg.pointer), *io::DecodeEmuPort(reg.port, 0x620));
  }
  // Collects the words in the order of ReverbRegisters, so that the result compares directly with
  // an entry of ReverbPresets.
  card::ReverbBlock ChipReverb() {
    card::ReverbBlock words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = Register(card::ReverbRegisters[i]);
    return words;
  }
  // Whether the port log holds the equaliser's closing write (pointer 4,
  // 0x003F at data port 1).
  bool EqualiserSent() {
    const std::vector<io::PortAccess> log = Ports().Log();
    // The two writes must be neighbours, since the pointer selects the register the data goes to.
    // Comparing i + 1 with the size keeps an empty log from wrapping the unsigned count.
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
      if (log[i] == io::PortAccess{io::AccessKind::Out16, 0xE22, 0x04} &&
          log[i + 1] == io::PortAccess{io::AccessKind::Out16, 0xA20, 0x003F}) {
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }
  std::string DriverIni() const { return TempHome::Read(home_.Windows() / "SBWIN.INI"); }

  const CurrentMessageService bridge_messages_{messages_};
  ScriptedManager manager_;
  // The test that sends SysEx looks this name up in the device list, so the two texts must stay
  // equal.
  mm::LoopbackOutputPort sysex_driver_{"AWE32 Special SysEx driver"};
  QPointer<fx_manager::TFxManagerPage> page_;
};

TEST_F(FxManagerWindowTest, StartUpTakesTheCardsVariationsAndShutdownKeepsThem) {
  // The settings from SetUp hold no Reverb or Chorus line, so the selections checked below can be
  // traced to these numbers: 3 shows as "Hall 1" and 5 as "Flanger".
  CardEffects(3, 5);
  TfrmPiano& window = StartShown();
  EXPECT_THAT(Texts(), IsEmpty());
  ASSERT_NE(page_, nullptr);
  EXPECT_EQ(page_->objectName(), "PanelFxManager");
  EXPECT_EQ(window.AWEBook->currentWidget()->findChild<fx_manager::TFxManagerPage*>(), page_.data());
  EXPECT_EQ(manager_.Count(AWEMAN_GET_EFFECTS), 1u);

  ASSERT_EQ(page_->CstReverb->count(), 8);
  EXPECT_EQ(page_->CstReverb->itemText(0), Registered("Room 1"));
  EXPECT_EQ(page_->CstReverb->currentText(), Registered("Hall 1"));
  EXPECT_EQ(page_->cstChorus->currentText(), Registered("Flanger"));
  ASSERT_EQ(page_->RList->RowCount(), 28);
  EXPECT_EQ(page_->RList->Row(0), "Output level\tB488");
  // The settings name only "Output level", so the second row falls back to its number.
  EXPECT_EQ(page_->RList->Row(1), "Parameter 1\tA470");
  EXPECT_EQ(page_->RList->ItemIndex(), 0);
  EXPECT_EQ(page_->Parameter->title(), "Parameter: Output level");
  EXPECT_EQ(page_->SpinRVal->text(), "B488");
  EXPECT_EQ(page_->ChParm2->text(), "044E");
  EXPECT_EQ(page_->ChParm5->text(), "00000026");
  EXPECT_EQ(ChipReverb(), card::ReverbPresets[3]);
  EXPECT_EQ(Register(card::ChorusRegisters.words[0]), card::ChorusPresets[5].words[0]);

  // The user picks Plate; both selections are kept.
  page_->CstReverb->setCurrentIndex(5);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it to reach the page's handler.
  emit page_->CstReverb->activated(5);
  EXPECT_EQ(ChipReverb(), card::ReverbPresets[5]);
  Stop();
  // Reverb follows the user's pick, 5 in place of the card's 3; chorus keeps the card's 5.
  EXPECT_THAT(ProgramSettings(), HasSubstr("Reverb=5\r\nChorus=5\r\n"));
  EXPECT_THAT(DriverIni(), HasSubstr("[AWE32]\r\nType Variations=5 5 6 6\r\n"));
}

TEST_F(FxManagerWindowTest, TheResetSendsTheEqualiserThroughTheManagerOrStraightToTheChip) {
  Settings("Reverb=0\r\nChorus=0\r\n");
  StartShown();
  // The mark leaves out the calls made during start-up, so that only those caused by the click are
  // looked at.
  std::size_t mark = manager_.Mark();
  page_->EfxReset->click();
  std::vector<FakeAwemanCall> calls;
  for (const FakeAwemanCall& call : manager_.CallsSince(mark)) {
    if (call.message == AWEMAN_SET_EFFECTS_EQ) calls.push_back(call);
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].params.reverb_type, 0);
  EXPECT_EQ(calls[0].params.chorus_type, 0);
  EXPECT_EQ(calls[0].params.bass, 6);
  EXPECT_EQ(calls[0].params.treble, 6);
  EXPECT_FALSE(EqualiserSent());
  Stop();

  // An old manager knows no SETFXEQ: the engine image goes to the chip.
  manager_->reset();
  // The version is changed between Stop and Start, while no window is using the manager.
  manager_->set_version(1, 42);
  Start(true);
  // The page belongs to the new window, so the pointer has to be fetched again.
  page_ = window_->FxManagerPage;
  // Drops earlier messages; the check below is about the reset alone.
  messages_.Clear();
  mark = manager_.Mark();
  page_->EfxReset->click();
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_TRUE(EqualiserSent());
  for (const FakeAwemanCall& call : manager_.CallsSince(mark)) EXPECT_NE(call.message, AWEMAN_SET_EFFECTS_EQ);
}

TEST_F(FxManagerWindowTest, AVariationIsSavedUnderTheNameTypedIntoTheNameDialog) {
  Settings("Reverb=2\r\nChorus=0\r\n");
  TfrmPiano& window = StartShown();
  page_->SpinRVal->SetValue(0x1234);  // typed into row 0
  EXPECT_EQ(page_->RList->Row(0), "Output level\t1234");

  // Both flags start at the opposite of what is expected, so the checks after the menu fail if the
  // answer never runs.
  bool capture_while_open = true;
  bool blank_kept_open = false;
  WhenNameDialogOpens([&](TfrmEfx& dialog) {
    capture_while_open = window.State().flags.capture_keys;
    EXPECT_EQ(dialog.windowTitle(), "Save effect variation");
    EXPECT_EQ(dialog.efxLabel->text(), "Reverb name");
    EXPECT_EQ(dialog.efxName->text(), "newreverb");
    EXPECT_EQ(dialog.efxName->maxLength(), 20);
    EXPECT_EQ(dialog.focusWidget(), dialog.efxName);
    dialog.efxName->clear();
    // OK on an empty name must report the error and leave the dialog open, so that the same dialog
    // can take "Big Room" next.
    dialog.OKBtn->click();
    blank_kept_open = dialog.isVisible();
    QTest::keyClicks(dialog.efxName, "Big Room");
    dialog.OKBtn->click();
  });
  // The kind given here decides which effect the menu's actions work on; triggering fxsave then
  // stands in for the mouse click.
  page_->PopUpPopFx(EffectKind::Reverb, page_->CstReverb->mapToGlobal(QPoint(5, 5)));
  EXPECT_FALSE(page_->fxRename->isEnabled()) << "a built-in variation is selected";
  page_->fxsave->trigger();
  page_->PopFx->close();

  // Key capture has to be off while a name is being typed and on again once the dialog has closed.
  EXPECT_FALSE(capture_while_open);
  EXPECT_TRUE(window.State().flags.capture_keys);
  EXPECT_TRUE(blank_kept_open);
  EXPECT_THAT(Texts(), ElementsAre("Cannot leave this blank!\rMaybe you want to choose Cancel?"));
  // The eight built-in variations come first, so the saved one is the ninth entry, index 8, and
  // becomes the selection.
  ASSERT_EQ(page_->CstReverb->count(), 9);
  EXPECT_EQ(page_->CstReverb->itemText(8), "Big Room");
  EXPECT_EQ(page_->CstReverb->currentIndex(), 8);
  const std::string file = TempHome::Read(home_.Home() / "REVERB.DAT");
  ASSERT_EQ(file.size(), 77u);
  // The length byte stands in a literal of its own because the B of "Big" is a hex digit and would
  // be drawn into the escape.
  EXPECT_EQ(file.substr(0, 9),
            "\x08"
            "Big Room");
  // The parameter words begin at offset 21, behind the length byte and the 20-byte name field. The
  // edited value 0x1234 is stored low byte first, which shows that the save takes the values on
  // the page.
  EXPECT_EQ(file.substr(21, 2), "\x34\x12");

  // Cancel stores nothing.
  WhenNameDialogOpens([](TfrmEfx& dialog) { dialog.CancelBtn->click(); });
  page_->PopUpPopFx(EffectKind::Chorus, page_->cstChorus->mapToGlobal(QPoint(5, 5)));
  page_->fxsave->trigger();
  page_->PopFx->close();
  EXPECT_FALSE(std::filesystem::exists(home_.Home() / "CHORUS.DAT"));
}

TEST_F(FxManagerWindowTest, SendSysExGoesToTheChosenDeviceOnly) {
  Settings("Reverb=0\r\nChorus=0\r\n");
  TfrmPiano& window = StartShown();
  page_->PopUpPopFx(EffectKind::Chorus, page_->cstChorus->mapToGlobal(QPoint(5, 5)));
  page_->fxSyxSend->trigger();
  page_->PopFx->close();
  EXPECT_THAT(Texts(), ElementsAre(HasSubstr("no MIDI output device is open")));

  const int entry = window.LMidiDevs->findText(QStringLiteral("AWE32 Special SysEx driver"));
  // findText gives -1 for a missing entry; the first entry, index 0, is not accepted either.
  ASSERT_GT(entry, 0);
  window.LMidiDevs->setCurrentIndex(entry);
  window.Keyboard().LMidiDevsChange();
  // Empties the device after it was selected, so the single message counted below can only come
  // from the menu action.
  sysex_driver_.Take();
  page_->PopUpPopFx(EffectKind::Chorus, page_->cstChorus->mapToGlobal(QPoint(5, 5)));
  page_->fxSyxSend->trigger();
  page_->PopFx->close();
  const std::vector<mm::LoopbackMessage> received = sysex_driver_.Take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].is_long);
  EXPECT_EQ(received[0].bytes, window.FxManager()->BuildChorusSysEx());
  EXPECT_EQ(received[0].bytes.size(), 24u);
  // The seventh byte tells a chorus message (C) from a reverb message (R), as in the import
  // signatures.
  EXPECT_EQ(received[0].bytes[6], 'C');
}

TEST_F(FxManagerWindowTest, ReducedModeHasNoPageAndWritesNoVariations) {
  Settings("Reverb=3\r\nChorus=1\r\n");
  TfrmPiano& window = Start(false);
  EXPECT_TRUE(window.FxManagerPage.isNull());
  EXPECT_EQ(window.FxManager(), nullptr);
  EXPECT_EQ(manager_.Count(AWEMAN_GET_EFFECTS), 0u);
  // The file is rewritten without the two variation lines while the window runs. A "Reverb=" found
  // after Stop could then only have been written by the shutdown.
  TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\n");
  Stop();
  EXPECT_THAT(ProgramSettings(), Not(HasSubstr("Reverb=")));
}

// ---- The name dialog on its own -------------------------------------------------------

class NameDialogTest : public ::testing::Test {
 protected:
  dialogs::ScriptedMessageBox messages_;
  // asker_ is constructed with messages_, so messages_ must be declared before it. The function
  // passed last runs the dialog modally, which WhenNameDialogOpens relies on.
  fx_manager::EfxNameAsker asker_{nullptr, messages_, [](QDialog& dialog) { return dialog.exec(); }};
};

TEST_F(NameDialogTest, OkGivesTheTypedNameAndCancelNothing) {
  struct Case {
    const char* typed;
    bool ok;
    std::string expected;
  };
  // The edit holds Unicode, the result is Windows-1252: the two UTF-8 bytes of é become E9 and the
  // three of the euro sign become 80. Cancel gives an empty string although "Hall" was typed.
  const Case cases[] = {
      {"Hall", true, "Hall"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", true, "Caf\xE9 \x80"},  // "Café €" in Windows-1252
      {"Hall", false, ""},
  };
  for (const Case& c : cases) {
    // An answer serves one dialog only, so each turn queues a new one before it asks.
    WhenNameDialogOpens([&](TfrmEfx& dialog) {
      dialog.efxName->setText(QString::fromUtf8(c.typed));
      (c.ok ? dialog.OKBtn : dialog.CancelBtn)->click();
    });
    EXPECT_EQ(asker_.AskName("Rename custom effect", "Chorus new name:", "old", 20), c.expected) << c.typed;
  }
  EXPECT_THAT(messages_.Shown(), IsEmpty());
  EXPECT_EQ(asker_.Dialog().windowTitle(), "Rename custom effect");
  EXPECT_EQ(asker_.Dialog().efxLabel->text(), "Chorus new name:");
}

TEST_F(NameDialogTest, ABlankOrUnstorableNameKeepsTheDialogOpen) {
  // Visibility is noted after each click, inside the answer, because AskName returns only once the
  // dialog has closed.
  std::vector<bool> open_after;
  WhenNameDialogOpens([&](TfrmEfx& dialog) {
    EXPECT_EQ(dialog.efxName->text(), "Default name");
    EXPECT_EQ(dialog.efxName->maxLength(), 255) << "0 means 255";
    dialog.efxName->clear();
    dialog.OKBtn->click();
    open_after.push_back(dialog.isVisible());
    dialog.efxName->setText(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));  // no Windows-1252 characters
    dialog.OKBtn->click();
    open_after.push_back(dialog.isVisible());
    dialog.efxName->setText(QStringLiteral("Fine"));
    dialog.OKBtn->click();
    open_after.push_back(dialog.isVisible());
  });
  EXPECT_EQ(asker_.AskName("Save settings", "name:", "Default name", 0), "Fine");
  EXPECT_THAT(open_after, ElementsAre(true, true, false));
  // One message for each refused name; the accepted third one adds none.
  ASSERT_EQ(messages_.Shown().size(), 2u);
  EXPECT_EQ(messages_.Shown()[0].text, "Cannot leave this blank!\rMaybe you want to choose Cancel?");
  EXPECT_EQ(messages_.Shown()[0].kind, dialogs::MessageKind::Error);
  EXPECT_THAT(messages_.Shown()[1].text, HasSubstr("cannot be stored"));
}

TEST_F(NameDialogTest, TheEditTakesNoMoreThanTheGivenLength) {
  WhenNameDialogOpens([](TfrmEfx& dialog) {
    dialog.efxName->clear();
    // The letters go in as key events, so the edit's own limit applies: of 26 letters the first
    // 20, a to t, are kept.
    QTest::keyClicks(dialog.efxName, "abcdefghijklmnopqrstuvwxyz");
    dialog.OKBtn->click();
  });
  EXPECT_EQ(asker_.AskName("Save effect variation", "Reverb name", "", 20), "abcdefghijklmnopqrst");
}

}  // namespace
}  // namespace vantel::shell::testing
