// The Pseudo-Echo page's real controls over its logic, offscreen: the
// enable box, a slider worked by key and double-click, ChnList's right-click
// opening the real TfrmCTarget through a scripted modal runner, and a
// setting saved through the real MtoysPop and chosen again from cmbESaved.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/fxpages/echo/echo_page.hpp"
#include "app/fxpages/shared/mtoys_pop.hpp"
#include "app/fxpages/shared/tfrm_ctarget.hpp"
#include "tests/app/fxpages/echo/echo_fixture.hpp"

namespace vantel::fxpages::echo::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class EchoPageTest : public ::testing::Test {
 protected:
  // The page and its menu are connected before the start-up steps, so what those show reaches real
  // controls. The page is shown, though offscreen, because the tests send it clicks and keys that
  // depend on its layout and focus.
  EchoPageTest() {
    controller_.SetChordLink(&chords_);
    controller_.SetArpeggioLink(&arpeggio_);
    page_.Connect(controller_);
    menu_.Attach(page_.cmbESaved, controller_.Saved());
    page_.resize(640, 480);
    page_.show();
    controller_.FillSavedList();
    controller_.FollowUpperKeyboard();
    controller_.StartEchoTable();
    engine_.Take();
  }

  // Stands in for running the dialog modally: the test's function works the form, and the form's
  // own result is handed back. With no function set, a fresh QDialog's result is 0, Rejected,
  // which counts as Cancel. The cast throws if any other dialog turns up.
  int Run(QDialog& dialog) {
    ++dialogs_run_;
    if (answer_) answer_(dynamic_cast<TfrmCTarget&>(dialog));
    return dialog.result();
  }

  QPoint RowCentre(int row) const {
    // The rectangle is in the coordinates of the list's viewport, so the clicks have to be sent to
    // viewport() and not to the list.
    return page_.ChnList->visualItemRect(page_.ChnList->item(row)).center();
  }

  vantel::test::TempDir folder_;
  keyboard::KeyboardState keyboards_;
  RecordingEngine engine_;
  MadeUpPrograms programs_;
  ScriptedNames names_;
  ScriptedFxDialogs dialogs_;
  FakeChords chords_;
  FakeArpeggio arpeggio_;
  std::function<void(TfrmCTarget&)> answer_;
  int dialogs_run_ = 0;
  // Declared ahead of the dialog, the controller and the menu, which are all given it. Being
  // destroyed in reverse order, the menu goes first; a child still attached when its Qt parent is
  // destroyed would be deleted by the parent, which must not happen to a member.
  TEchoPage page_;
  QtChannelTargetDialog target_{programs_, [this](QDialog& dialog) { return Run(dialog); }, &page_};
  EchoController controller_{EchoParts{page_, page_.SavedView(), engine_, keyboards_, programs_, target_, names_,
                                       dialogs_, folder_.path()}};
  TMtoysPop menu_{&page_};
};

TEST_F(EchoPageTest, TheEnableBoxSwitchesTheEchoAndItsOptions) {
  EXPECT_FALSE(page_.CbPanned->isEnabled());
  EXPECT_FALSE(page_.Echochs->isEnabled());
  EXPECT_FALSE(page_.CkTable->isEnabled());
  EXPECT_EQ(page_.ChnList->RowCount(), 6);
  EXPECT_EQ(page_.LEchoSrc->text(), "Source channel:  1");
  // isHidden asks about the button's own state, whether or not the window around it is showing.
  EXPECT_TRUE(page_.SpeedButton3->isHidden());

  QTest::mouseClick(page_.ckEcho, Qt::LeftButton);
  // Just the first call is compared, since enabling goes on to silence channels and apply the
  // table.
  EXPECT_EQ(engine_.Calls().front(), "fx 1");
  EXPECT_TRUE(page_.CbPanned->isEnabled());
  EXPECT_TRUE(page_.Echochs->isEnabled());
  EXPECT_TRUE(page_.CkTable->isEnabled());
  EXPECT_FALSE(page_.ChnList->isEnabled());  // until the table is in use

  controller_.ShowChordTargetButton(true);
  EXPECT_FALSE(page_.SpeedButton3->isHidden());
}

TEST_F(EchoPageTest, ASliderSendsItsValueAndShowsItInItsLabel) {
  EXPECT_EQ(page_.LbInit->text(), "Initial:35");
  EXPECT_EQ(page_.lbNext->text(), "Next:10");
  EXPECT_EQ(page_.LbDelay->text(), "Delay:110");
  page_.slInit->setFocus();
  // One key press is one step, from 35 to 36.
  QTest::keyClick(page_.slInit, Qt::Key_Right);
  EXPECT_THAT(engine_.Take(), ElementsAre("first 36"));
  EXPECT_EQ(page_.LbInit->text(), "Initial:36");

  QTest::mouseDClick(page_.slInit, Qt::LeftButton);
  // Contains, not an exact list: a double-click also brings ordinary presses, which may move the
  // slider and send values of their own.
  EXPECT_THAT(engine_.Take(), Contains("first 0"));
  EXPECT_EQ(page_.slInit->Value(), 0);
  EXPECT_EQ(page_.LbInit->text(), "Initial:0");
}

TEST_F(EchoPageTest, ARightClickOnTheSelectedLineOpensSettingsAndAppliesWhatItGives) {
  // The order matters: CkTable is disabled until the echo is on, and ChnList until the table is in
  // use.
  QTest::mouseClick(page_.ckEcho, Qt::LeftButton);
  QTest::mouseClick(page_.CkTable, Qt::LeftButton);
  ASSERT_TRUE(page_.ChnList->isEnabled());
  // The left click selects the line; the right-click further down edits whichever line is
  // selected.
  QTest::mouseClick(page_.ChnList->viewport(), Qt::LeftButton, {}, RowCentre(1));
  ASSERT_EQ(page_.ChnList->ItemIndex(), 1);
  engine_.Take();

  QString caption;
  // Set before the right-click, because the dialog is opened and answered within that click. BOk
  // sets the result that Run returns.
  answer_ = [&caption](TfrmCTarget& form) {
    caption = form.windowTitle();
    form.CTChan->SetValue(13);
    form.CTBank->SetValue(2);
    form.CTInstr->setCurrentIndex(40);
    form.SNShift->SetValue(5);
    form.BOk->click();
  };
  QTest::mouseClick(page_.ChnList->viewport(), Qt::RightButton, {}, RowCentre(1));
  EXPECT_EQ(dialogs_run_, 1);
  EXPECT_EQ(caption, "Settings");
  EXPECT_EQ(page_.ChnList->Row(1), QStringLiteral(" 13    \t   5\t  2\tB2 P40"));
  EXPECT_EQ(page_.ChnList->ItemIndex(), 1);
  // The form's channel 13 counts from 1 and reaches the engine as 12.
  EXPECT_THAT(engine_.Calls(), Contains("patch 12 40"));
}

TEST_F(EchoPageTest, MtoysPopSavesTheSettingsAndChoosingThemBringsThemBack) {
  page_.slDelay->SetValue(500);
  // Built by hand, because a simulated right-click from QTest does not by itself produce a context
  // menu event. sendEvent delivers it at once, so the menu can be checked on the next line.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), page_.cmbESaved->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(page_.cmbESaved, &click);
  ASSERT_TRUE(menu_.isVisible());
  // Nothing has been saved yet, so there is no setting to rename.
  EXPECT_FALSE(menu_.Rename->isEnabled());
  names_.Answer("Long delay");
  menu_.SaveNew->trigger();
  menu_.close();
  EXPECT_EQ(names_.asked.at(0).caption, "Save Pseudo-Echo settings");
  EXPECT_EQ(page_.cmbESaved->currentText(), "Long delay");
  // One record: 16 bytes for the name, 9 for the plain settings and 12 entries of 4 bytes, 16 + 9
  // + 48 = 73.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "PSECHO.DAT"), 73u);

  page_.slDelay->SetValue(200);
  engine_.Take();
  // The user picks the item again from the list (closed list, arrow keys).
  page_.cmbESaved->addItem(QStringLiteral("spare"));
  page_.cmbESaved->setCurrentIndex(1);
  page_.cmbESaved->setFocus();
  QTest::keyClick(page_.cmbESaved, Qt::Key_Up);
  EXPECT_EQ(page_.slDelay->Value(), 500);
  EXPECT_EQ(page_.LbDelay->text(), "Delay:500");
  EXPECT_THAT(engine_.Calls(), Contains("delay 500"));
}

}  // namespace
}  // namespace vantel::fxpages::echo::testing
