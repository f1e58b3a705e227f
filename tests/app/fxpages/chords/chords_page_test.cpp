// TChordsPage's real controls, offscreen, over the page's logic and the real
// engine: what a click, a typed tempo, a key on a slider and a list choice
// reach, and what the page then shows.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controls/new_slider.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/fxpages/chords/chords_page.hpp"
#include "app/fxpages/chords/tfrm_rec.hpp"
#include "tests/app/fxpages/chords/chords_fixture.hpp"

namespace vantel::fxpages::chords::testing {
namespace {

using ::testing::ElementsAre;

// Adds the real widgets on top of the fixture's controller, so a test can act on a control and
// then check the engine log, the controller and the other controls.
class ChordsPageTest : public ChordsTest {
 protected:
  void SetUp() override {
    ChordsTest::SetUp();
    // Patterns are loaded before the page is built, so its first display already has them.
    // Building and showing the page logs no engine call, which is why the first Take in a test can
    // expect just the click's own call.
    StartUp();
    page = std::make_unique<TChordsPage>(controller);
    page->show();
  }
  // The page goes first, while the controller it was built on and the library state are still as
  // the test left them.
  void TearDown() override {
    page.reset();
    ChordsTest::TearDown();
  }
  template <typename Widget>
  Widget* Control(const char* name) {
    // Looks the widget up by object name and type together. A missing one is reported by name, but
    // null is still returned, so the caller's next use of it would end the run.
    auto* widget = page->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Text(const char* label) { return Control<QLabel>(label)->text(); }

  std::unique_ptr<TChordsPage> page;
};

TEST_F(ChordsPageTest, ShowsTheStartState) {
  // The upper keyboard's channel is 2 in SetUp and is shown counted from 1.
  EXPECT_EQ(Text("LCsrc"), "Source channel:  3");
  EXPECT_EQ(Text("LCDelay"), "Delay between notes: 120ms");
  EXPECT_EQ(Text("LPattern"), "Major (3 intervals)");
  EXPECT_EQ(Control<QListWidget>("CList")->count(), 5);
  EXPECT_EQ(Control<QListWidget>("CList")->currentRow(), 0);
  EXPECT_EQ(Control<QComboBox>("CmbTonal")->itemText(3), "D#,Cm (Eb)");
  EXPECT_FALSE(Control<QComboBox>("CmbTonal")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("BMRec")->isEnabled());
  EXPECT_TRUE(Control<QToolButton>("BTarget")->isHidden());
  EXPECT_EQ(Control<QComboBox>("CmbCSaved")->toolTip(), "right-click for menu");
}

TEST_F(ChordsPageTest, ClicksTypedTempoAndSliderKeysReachTheEngine) {
  QTest::mouseClick(Control<QCheckBox>("ckChords"), Qt::LeftButton);
  EXPECT_THAT(engine.Take(), ElementsAre("SETFXCHORD(1)"));
  EXPECT_TRUE(Control<QPushButton>("BMRec")->isEnabled());

  auto* tempo = Control<controls::TSpinEd>("PTempo");
  tempo->setFocus();
  // Ctrl+A selects the old number so that the typed digits replace it, and Return then commits the
  // value.
  QTest::keyClick(tempo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(tempo, "240");
  QTest::keyClick(tempo, Qt::Key_Return);
  // 60000 ms divided by 240 notes per minute gives 250 ms.
  EXPECT_EQ(Control<controls::TNewSlider>("SCDelay")->Value(), 250);
  EXPECT_EQ(Text("LCDelay"), "Delay between notes: 250ms");
  // One change of delay sends the play type again as well, and the order of the two is part of the
  // check.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDDELAY(250)", "SETCHORDTYPE(0)"));

  // Looping forces "stop on new" on and locks it, and it blocks recording although chords are
  // still switched on.
  QTest::mouseClick(Control<QToolButton>("CkLooped"), Qt::LeftButton);
  EXPECT_TRUE(Control<QCheckBox>("CkCStop")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("CkCStop")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("BMRec")->isEnabled());

  auto* delay = Control<controls::TNewSlider>("SCDelay");
  delay->setFocus();
  // A delay of 0 cannot loop, so the loop button is released and disabled, which in turn unlocks
  // CkCStop. The tempo stops at its upper limit, 999.
  QTest::keyClick(delay, Qt::Key_Home);  // to 0 ms
  EXPECT_EQ(tempo->Value(), 999);
  EXPECT_FALSE(Control<QToolButton>("CkLooped")->isChecked());
  EXPECT_FALSE(Control<QToolButton>("CkLooped")->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>("CkCStop")->isEnabled());
}

TEST_F(ChordsPageTest, ChoosingAPatternAndAPlayType) {
  auto* list = Control<QListWidget>("CList");
  // A list view takes mouse events on its viewport, so the click is aimed there, at the middle of
  // row 2's rectangle.
  const QRect row = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Text("LPattern"), "Seventh (4 intervals)");
  EXPECT_TRUE(Control<QPushButton>("BMDelete")->isEnabled());

  auto* type = Control<QComboBox>("rcType");
  type->setFocus();
  QTest::keyClick(type, Qt::Key_Down);
  EXPECT_EQ(type->currentIndex(), 1);
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDINDEX(2)", "SETCHORDTYPE(1)"));

  // The box starts checked, so one click turns fixed length off and the length slider, now without
  // use, is hidden.
  QTest::mouseClick(Control<QCheckBox>("PFix"), Qt::LeftButton);
  EXPECT_TRUE(Control<controls::TNewSlider>("SPLength")->isHidden());
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDFIXLEN(0)"));
}

TEST_F(ChordsPageTest, SavedListShowsWithoutChoosing) {
  fxpages::SavedSettingsView& saved = page->SavedView();
  saved.SetSavedNames({"One", "Two"});
  saved.SetSavedIndex(1);
  saved.SetSavedText(1, "Deux");
  EXPECT_THAT(saved.SavedNames(), ElementsAre("One", "Deux"));
  EXPECT_EQ(saved.SavedIndex(), 1);
  int chosen = 0;
  // Connected after the list has been filled, so the counter covers just the removal. Taking out
  // row 0 moves the current entry up, and that must not count as the user's choice.
  QObject::connect(page.get(), &TChordsPage::CmbCSavedChange, [&chosen] { ++chosen; });
  saved.RemoveSaved(0);
  EXPECT_EQ(chosen, 0);
  EXPECT_THAT(saved.SavedNames(), ElementsAre("Deux"));
}

TEST_F(ChordsPageTest, RecorderWindowClosedByItsTitleBarWhileRecordingStopsFirst) {
  // Built apart from the fixture's own recorder so the dialog can drive it. The order matters: the
  // dialog is destroyed first, then the recorder, then the windows it opened from.
  TestRecordWindows windows;
  PatternRecorder rec(engine, windows);
  TfrmRec dialog(rec);
  dialog.show();
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("BRec"));
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("BCancel"));
  ASSERT_TRUE(start && cancel);
  EXPECT_EQ(dialog.windowTitle(), "Record new pattern");
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(start->text(), "Stop recording");
  EXPECT_FALSE(cancel->isEnabled());
  PlayNotes(windows, {60, 64, 67});
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("CLabel"))->text(), "3 notes recorded");
  dialog.close();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(rec.Recording());
  // Three notes give two intervals and a closing one is added; three intervals make 4 notes to
  // play. SETRECHANDLE(0) is absent because rec is still alive here.
  EXPECT_THAT(engine.Take(), ElementsAre("SETRECHANDLE(window)", "RECORDSTART", "RECORDSTOP", "SETCHORDNOTES(4)"));
}

}  // namespace
}  // namespace vantel::fxpages::chords::testing
