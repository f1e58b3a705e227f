// The information window offscreen: its controls as built, a bank shown in
// the list, the pop-up menu's rules, and the position kept in VANTEL.INI.

#include "app/sounds/info/tfrm_sbk.hpp"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/fs/dos_path.hpp"
#include "tests/app/sounds/info/info_fakes.hpp"
#include "tests/app/sounds/info/riff_builder.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace {

using namespace vantel;
using namespace vantel::sounds::info;
using namespace vantel::sounds::info::test;
namespace build = vantel::test::riff;

// Holds what the window is given from outside: a parent, the recording fakes and a settings file.
// Each test builds the window itself, since one of them needs to destroy it and build another over
// the same settings.
class TfrmSbkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::DriveMap drives;
    drives.Map('C', dir_.path());
    fs::SetDrives(drives);
    vantel::test::WriteFile(dir_ / "BANK.SF2",
                            build::Bank(build::PresetRecords({{"Drums", 0, 128}, {"Piano", 5, 0}, {"Organ", 16, 0}})));
  }
  void TearDown() override { fs::SetDrives(fs::DriveMap{}); }

  vantel::test::TempDir dir_;
  QWidget main_window_;
  RecordingDialogs dialogs_;
  RecordingTester tester_;
  FakeEditor editor_;
  // Lies in the temporary folder, so dir_ has to be declared before it.
  settings::SettingsFile settings_{dir_ / "VANTEL.INI"};
};

TEST_F(TfrmSbkTest, ShowsABankAndFollowsTheMenuRules) {
  TfrmSBK window(&main_window_, {dialogs_, tester_, editor_, &settings_});
  EXPECT_EQ(window.windowTitle(), QStringLiteral("SoundFont  Information"));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window.Label2->text(), QStringLiteral("Bank"));
  EXPECT_EQ(window.Label1->text(), QStringLiteral("No"));
  EXPECT_EQ(window.Label3->text(), QStringLiteral("Name"));
  EXPECT_EQ(window.LstInstr->toolTip(), QStringLiteral("dbl-click to test, right-click for menu"));
  EXPECT_EQ(window.LstInstr->selectionMode(), QAbstractItemView::ExtendedSelection);
  QStringList items;
  // Separators have no text of their own and are written as "-", which lets one string check the
  // items, their order and their grouping.
  for (QAction* action : window.SFPopup->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(items.join('|'), QStringLiteral("Add to virtual bank|Add keeping indexes|-|Load for upper keyboard|"
                                            "Load for lower keyboard|-|Cancel"));
  EXPECT_FALSE(window.isVisible());

  window.ShowFileInfo("C:\\BANK.SF2");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("BANK.SF2 presets"));
  EXPECT_EQ(window.LInstr->text(), QStringLiteral("3 presets"));
  ASSERT_EQ(window.LstInstr->count(), 3);
  // The file holds Drums, Piano, Organ; the list is sorted by bank and preset, so Organ (0, 16) is
  // row 1 and Drums (128, 0) is row 2.
  EXPECT_EQ(window.LstInstr->item(0)->text(), QStringLiteral("000  005: Piano"));
  EXPECT_EQ(window.LstInstr->item(2)->text(), QStringLiteral("128  000: Drums"));
  EXPECT_TRUE(window.LstInstr->item(0)->isSelected());

  // Ctrl-click a second line: two selected.
  const QRect second = window.LstInstr->visualItemRect(window.LstInstr->item(2));
  // An item view takes its mouse events through the viewport, and the item's rectangle is in
  // viewport coordinates, so the click goes there and not to the list itself.
  QTest::mouseClick(window.LstInstr->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
  ASSERT_EQ(window.LstInstr->selectedItems().size(), 2);
  // Called directly to refresh the menu's items, because opening the pop-up would wait for the
  // user.
  window.SFPopupPopup();
  EXPECT_FALSE(window.LoadUp->isEnabled());
  EXPECT_FALSE(window.LoadLow->isEnabled());
  EXPECT_TRUE(window.Addvb->isEnabled());
  EXPECT_TRUE(window.Addvbidx->isEnabled());
  window.Addvb->trigger();
  // The fake editor starts empty, so numbering begins at 000:000.
  EXPECT_EQ(editor_.lines, (std::vector<std::string>{"000:000=000:005-C:\\BANK.SF2/Piano",
                                                     "000:001=128:000-C:\\BANK.SF2/Drums"}));

  // A double-click tests the line on the upper keyboard.
  const QRect third = window.LstInstr->visualItemRect(window.LstInstr->item(1));
  // The plain click comes first, as with a real mouse, and replaces the two-line selection with
  // Organ alone. Loading is disabled while two lines are selected.
  QTest::mouseClick(window.LstInstr->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
  QTest::mouseDClick(window.LstInstr->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
  ASSERT_FALSE(tester_.loads.empty());
  EXPECT_EQ(tester_.loads.back(), (Load{keyboard::KeyboardId::Upper, "C:\\BANK.SF2", 16, 0, 0}));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(TfrmSbkTest, KeepsItsPositionInTheSettings) {
  {
    // The inner scope destroys the window, and its position must be in the settings by then. The
    // second window reads it back as it is built.
    TfrmSBK window(&main_window_, {dialogs_, tester_, editor_, &settings_});
    window.move(150, 90);
  }
  EXPECT_EQ(settings_.ReadText("Form positions", "SFInfo"), "150,90");
  TfrmSBK again(&main_window_, {dialogs_, tester_, editor_, &settings_});
  EXPECT_EQ(again.pos(), QPoint(150, 90));
}

}  // namespace
