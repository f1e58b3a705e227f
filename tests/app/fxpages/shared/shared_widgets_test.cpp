// TfrmCTarget and MtoysPop as the user meets them, offscreen: the dialog's
// own controls worked by a scripted modal runner, the menu opened by a
// context-menu event on a real drop-down list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QTest>
#include <functional>

#include "app/fxpages/shared/mtoys_pop.hpp"
#include "app/fxpages/shared/saved_list.hpp"
#include "app/fxpages/shared/tfrm_ctarget.hpp"
#include "tests/app/fxpages/shared/fx_fakes.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::fxpages::testing {
namespace {

using ::testing::ElementsAre;

// Runner() stands in for the modal loop: QtChannelTargetDialog hands it the form, it notes the
// caption and whether the shift controls are shown, lets answer_ work the controls, and returns
// the dialog's result. A test sets answer_ before each AskChannelTarget call and reads the
// recorded members afterwards.
class TfrmCTargetTest : public ::testing::Test {
 protected:
  // The runner the main window would give, here working the dialog's
  // controls through `answer`.
  QtChannelTargetDialog::ModalRunner Runner() {
    return [this](QDialog& dialog) {
      ++opened_;
      // A cast to a reference throws if some other dialog is passed, so a wrong form fails the
      // test at once.
      auto& form = dynamic_cast<TfrmCTarget&>(dialog);
      caption_ = form.windowTitle();
      // The form is never shown here, so isVisible() would be false for every control. isHidden()
      // tells whether a control was itself hidden.
      shift_shown_ = !form.SNShift->isHidden() && !form.LNShift->isHidden();
      if (answer_) answer_(form);
      // The result is read after answer_ because BOk, BCancel or accept() sets it; an untouched
      // dialog counts as rejected.
      return dialog.result();
    };
  }

  MadeUpPrograms programs_;
  std::function<void(TfrmCTarget&)> answer_;
  int opened_ = 0;
  QString caption_;
  bool shift_shown_ = false;
};

TEST_F(TfrmCTargetTest, ChangingTheBankRefillsTheInstrumentsKeepingTheIndex) {
  TfrmCTarget form(programs_);
  form.SetTarget({.channel = 3, .bank = 0, .program = 42, .note_shift = 0});
  ASSERT_EQ(form.CTInstr->count(), 128);
  EXPECT_EQ(form.CTInstr->currentText(), "042:B0 P42");

  // The user steps the bank up with the arrow key.
  form.CTBank->setFocus();
  QTest::keyClick(form.CTBank, Qt::Key_Up);
  EXPECT_EQ(form.CTBank->Value(), 1);
  EXPECT_EQ(form.CTInstr->count(), 128);
  EXPECT_EQ(form.CTInstr->currentIndex(), 42);
  EXPECT_EQ(form.CTInstr->itemText(0), "000:B1 P0");
  EXPECT_EQ(form.CTInstr->currentText(), "042:B1 P42");
}

TEST_F(TfrmCTargetTest, OkGivesTheControlsValuesAndCancelNothing) {
  QtChannelTargetDialog dialog(programs_, Runner());
  answer_ = [](TfrmCTarget& form) {
    form.CTChan->SetValue(12);
    form.CTBank->SetValue(5);
    // The list position is the program number, so index 99 comes back as program 99.
    form.CTInstr->setCurrentIndex(99);
    form.SNShift->SetValue(-12);
    form.BOk->click();
  };
  const std::optional<ChannelTarget> chosen =
      dialog.AskChannelTarget(TargetRole::Settings, {.channel = 4, .bank = 0, .program = 1, .note_shift = 7});
  EXPECT_EQ(chosen, (ChannelTarget{.channel = 12, .bank = 5, .program = 99, .note_shift = -12}));
  EXPECT_EQ(caption_, "Settings");
  EXPECT_TRUE(shift_shown_);

  // The channel is changed before cancelling to show that edits are dropped and no partial target
  // is returned.
  answer_ = [](TfrmCTarget& form) {
    form.CTChan->SetValue(2);
    form.BCancel->click();
  };
  EXPECT_EQ(dialog.AskChannelTarget(TargetRole::Settings, {}), std::nullopt);
  EXPECT_EQ(opened_, 2);
}

TEST_F(TfrmCTargetTest, TheTargetRoleHidesTheNoteShiftAndStartsFromTheGivenValues) {
  QtChannelTargetDialog dialog(programs_, Runner());
  ChannelTarget seen;
  answer_ = [&seen](TfrmCTarget& form) {
    // The values are taken before accept(), so they are what the form displayed at the start. The
    // role drops the shift of 5 to 0, and bank 200 is limited to 127.
    seen = form.Target();
    form.accept();
  };
  const std::optional<ChannelTarget> chosen =
      dialog.AskChannelTarget(TargetRole::TargetSettings, {.channel = 9, .bank = 200, .program = 17, .note_shift = 5});
  EXPECT_EQ(caption_, "Target Settings");
  EXPECT_FALSE(shift_shown_);
  // Out of range starts are shown within the controls' ranges.
  EXPECT_EQ(seen, (ChannelTarget{.channel = 9, .bank = 127, .program = 17, .note_shift = 0}));
  EXPECT_EQ(chosen, seen);
}

// A page whose payload is one byte it counts up, for telling records apart.
class CountingPage final : public SavedSettingsPage {
 public:
  // Only the first byte is written, so the span must not be empty.
  void BuildPayload(std::span<std::uint8_t> payload) const override { payload[0] = value; }
  void ApplyPayload(std::span<const std::uint8_t> payload) override { applied.push_back(payload[0]); }
  std::uint8_t value = 0;
  std::vector<int> applied;
};

TEST(TMtoysPopTest, ARightClickOpensTheMenuForThatListAndItsItemsActOnIt) {
  vantel::test::TempDir folder;
  QWidget window;
  auto* echo_list = new QComboBox(&window);
  auto* chord_list = new QComboBox(&window);
  window.resize(300, 100);
  window.show();
  ComboSavedList echo_view(*echo_list), chord_view(*chord_list);
  CountingPage echo_page, chord_page;
  ScriptedNames names;
  ScriptedFxDialogs dialogs;
  // Both lists share the folder, the name script and the message script, so the caption asked for
  // and the file that appears tell which list an action reached.
  SavedSettings echo{{store::kEchoFile, "Save Pseudo-Echo settings"}, echo_view, echo_page, folder.path(), names, dialogs};
  SavedSettings chords{{store::kPatternFile, "Save Chord/Pattern settings"}, chord_view, chord_page, folder.path(),
                       names, dialogs};
  // The menu is a local object with a Qt parent. Being declared after window it is destroyed first
  // and leaves the parent's child list; in the other order window would try to delete an object on
  // the stack.
  TMtoysPop menu(&window);
  menu.Attach(echo_list, echo);
  menu.Attach(chord_list, chords);
  menu.Attach(chord_list, chords);  // attached again: still one menu per click

  EXPECT_THAT(menu.actions().size(), 6);  // four items, two separators
  EXPECT_EQ(menu.SaveNew->text(), "Save new item with this values");
  EXPECT_EQ(menu.Rename->text(), "Rename item");
  EXPECT_EQ(menu.Delete->text(), "Delete item");
  EXPECT_EQ(menu.Cancel->text(), "Cancel");

  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), chord_list->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(chord_list, &click);
  EXPECT_EQ(menu.Opener(), chord_list);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_FALSE(menu.Rename->isEnabled());
  EXPECT_FALSE(menu.Delete->isEnabled());
  // The name must be queued before trigger(), which runs the whole save synchronously.
  names.Answer("Chord set");
  chord_page.value = 7;
  menu.SaveNew->trigger();
  // Triggering an action from code does not close the menu, so it is closed before the next
  // opening.
  menu.close();
  // A second connection from the repeated Attach would have asked for a name twice.
  EXPECT_THAT(names.asked.size(), 1u);
  EXPECT_EQ(names.asked[0].caption, "Save Chord/Pattern settings");
  EXPECT_EQ(chord_list->count(), 1);
  EXPECT_EQ(chord_list->currentText(), "Chord set");
  EXPECT_EQ(echo_list->count(), 0);
  EXPECT_EQ(std::filesystem::file_size(folder / "PATT.DAT"), 23u);
  EXPECT_FALSE(std::filesystem::exists(folder / "PSECHO.DAT"));

  // The other list opens it for itself; a selected item enables Rename and
  // Delete there.
  QApplication::sendEvent(echo_list, &click);
  // The event still carries the screen position over chord_list, so the opener follows from the
  // widget that received the event and not from where the click was.
  EXPECT_EQ(menu.Opener(), echo_list);
  EXPECT_FALSE(menu.Delete->isEnabled());
  menu.Cancel->trigger();
  menu.close();
  QApplication::sendEvent(chord_list, &click);
  // The enabled state is worked out again at each opening: the save left "Chord set" selected in
  // this list.
  EXPECT_TRUE(menu.Rename->isEnabled());
  EXPECT_TRUE(menu.Delete->isEnabled());
  dialogs.Answer(dialogs::Answer::Yes);
  menu.Delete->trigger();
  menu.close();
  EXPECT_EQ(chord_list->count(), 0);
  EXPECT_THAT(dialogs.Texts(), ElementsAre("\"Chord set\" settings will be lost. Are you sure ?"));
  // Deleting the only record removes the file itself instead of leaving an empty one.
  EXPECT_FALSE(std::filesystem::exists(folder / "PATT.DAT"));
}

// A plain QComboBox selects the first item added to it when empty and emits currentIndexChanged
// when code moves the index. The view has to suppress both, so the counters must still be 0 after
// filling, selecting, removing and renaming.
TEST(ComboSavedListTest, ShowsWithoutSelectingAndKeepsWindows1252Names) {
  QComboBox combo;
  int activated = 0, changed = 0;
  QObject::connect(&combo, &QComboBox::activated, [&activated] { ++activated; });
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&changed] { ++changed; });
  ComboSavedList list(combo);
  list.SetSavedNames({"caf\xE9", "two"});
  EXPECT_EQ(list.SavedIndex(), -1);
  EXPECT_THAT(list.SavedNames(), ElementsAre("caf\xE9", "two"));
  // The names pass through the interface as Windows-1252 bytes, so 0xE9 must appear as é in the
  // widget and come back as the same byte.
  EXPECT_EQ(combo.itemText(0), QString::fromUtf8("café"));
  list.SetSavedIndex(1);
  // The selected item is the one removed, a case in which the combo box would otherwise move its
  // selection by itself.
  list.RemoveSaved(1);
  list.AddSaved("three");
  list.SetSavedText(0, "first");
  list.SetSavedIndex(7);  // no such item: none
  EXPECT_THAT(list.SavedNames(), ElementsAre("first", "three"));
  EXPECT_EQ(list.SavedIndex(), -1);
  EXPECT_EQ(activated, 0);
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace vantel::fxpages::testing
