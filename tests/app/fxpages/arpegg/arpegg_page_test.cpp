// The Arpegg page's real controls over its logic, offscreen: sliders
// dragged and double-clicked through mouse events, boxes and buttons
// clicked, and the note length shared with a stand-in Chords/Patterns page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "app/fxpages/arpegg/arpegg_page.hpp"
#include "tests/app/fxpages/arpegg/arpegg_fakes.hpp"

namespace vantel::fxpages::arpegg::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the same controller against the real page instead of a recording view, so mouse and key
// events travel from the controls through the controller to the engine's log, and the results come
// back as label texts and slider values. The page is both the source of the events, through
// Connect, and the view the controller writes to. It is declared before the controller, which
// takes a reference to it. The constructor links the chord page, connects the page and then shows
// it, since the drags below work on the sliders' laid-out geometry.
class ArpeggPageTest : public ::testing::Test {
 protected:
  ArpeggPageTest() {
    controller_.SetLinks({&chords_, &chords_});
    page_.Connect(controller_);
    // A fixed size gives the sliders a known amount of room. The drags move pixel by pixel and
    // need enough pixels to reach each value.
    page_.resize(640, 360);
    page_.show();
  }

  // Presses the thumb of a slider standing at its minimum (its left end)
  // or at the middle of its range (the middle of the slider), and drags it
  // until it shows `value`; the point where it got there, which is on the
  // thumb. The slider is left pressed.
  static QPoint DragThumbTo(controls::TNewSlider* slider, int value) {
    // Fixed before the press; it also bounds the drag further down.
    const QRect area = slider->contentsRect();
    const bool at_minimum = slider->Value() == slider->Minimum();
    // At the minimum the thumb lies against the left edge, so 3 pixels in is on it. At mid-range
    // the centre of the slider is the centre of the thumb. Any other starting value would press
    // beside it.
    QPoint at(at_minimum ? area.left() + 3 : area.center().x(), area.center().y());
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    const int step = value > slider->Value() ? 1 : -1;
    // Moves one pixel at a time until the value appears. The area check ends the loop when the
    // value can't be reached, so a failed drag shows up in the caller's check and doesn't hang.
    while (slider->Value() != value && area.contains(at)) {
      at.rx() += step;
      QTest::mouseMove(slider, at);
    }
    // Callers release and double-click at this same point, so the pointer is still on the thumb
    // and the release doesn't move it.
    return at;
  }

  keyboard::KeyboardState keyboards_;
  RecordingEngine engine_;
  FakeChordPage chords_;
  TArpeggPage page_;
  ArpeggController controller_{engine_, page_, keyboards_};
};

TEST_F(ArpeggPageTest, ControlsStartAtTheFormsValues) {
  // These are the values after Connect and show, so neither step may change a control or its
  // label.
  EXPECT_EQ(page_.slSpeed->Value(), 600);
  EXPECT_EQ(page_.slSpeed->Minimum(), 10);
  EXPECT_EQ(page_.slSpeed->Maximum(), 850);
  EXPECT_EQ(page_.SLength->Value(), 80);
  EXPECT_EQ(page_.slExtra->Maximum(), 25);
  EXPECT_EQ(page_.SlShift->Minimum(), -36);
  EXPECT_EQ(page_.LSpeed->text(), "Tempo (notes per minute): 600");
  EXPECT_EQ(page_.LNLen->text(), "Note length(ms): 80");
  EXPECT_EQ(page_.LExtra->text(), "Extra notes to add: 0");
  EXPECT_EQ(page_.LShift->text(), "Pitch shift: 0");
  EXPECT_EQ(page_.apgtypeItems->checkedId(), 0);
  // The stop button is of use only while the arpeggiator is on, and it starts off.
  EXPECT_FALSE(page_.bApgClear->isEnabled());
  EXPECT_EQ(page_.SBUp->toolTip(), "Set to Upper Keyb channel");
  EXPECT_EQ(page_.SBLow->toolTip(), "Set to Lower Keyb channel");
  EXPECT_THAT(engine_.All(), IsEmpty()) << "building the page sends nothing";
}

TEST_F(ArpeggPageTest, DraggingExtraNotesSendsOnceWhenTheThumbIsReleased) {
  const QPoint at = DragThumbTo(page_.slExtra, 5);
  // An ASSERT, since the rest of the test means nothing if the drag fell short of 5.
  ASSERT_EQ(page_.slExtra->Value(), 5);
  EXPECT_EQ(page_.LExtra->text(), "Extra notes to add: 5") << "the label follows the drag";
  EXPECT_THAT(engine_.All(), IsEmpty()) << "nothing while dragging";

  QTest::mouseRelease(page_.slExtra, Qt::LeftButton, {}, at);

  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGEXTRA", 5}));
}

TEST_F(ArpeggPageTest, DoubleClickingTheExtraThumbSetsNoExtraNotes) {
  const QPoint at = DragThumbTo(page_.slExtra, 5);
  QTest::mouseRelease(page_.slExtra, Qt::LeftButton, {}, at);
  // Drops the 5 sent by the release, leaving just the double click's calls.
  engine_.Take();

  QTest::mouseDClick(page_.slExtra, Qt::LeftButton, {}, at);

  EXPECT_EQ(page_.slExtra->Value(), 0);
  EXPECT_EQ(page_.LExtra->text(), "Extra notes to add: 0");
  const Calls calls = engine_.Take();
  ASSERT_THAT(calls, ::testing::Not(IsEmpty()));
  // Just the last call is checked. The presses and releases that go with a double click may end
  // slides of their own; what counts is that the engine is left at 0.
  EXPECT_EQ(calls.back(), (Call{"SETARPEGGEXTRA", 0}));
}

TEST_F(ArpeggPageTest, DoubleClickingThePitchShiftThumbSendsNoShift) {
  controls::TNewSlider* slider = page_.SlShift;
  // This slider stands at 0, the middle of -36 to 36, so the drag starts from its centre and runs
  // left.
  const QPoint at = DragThumbTo(slider, -12);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
  ASSERT_EQ(slider->Value(), -12);
  EXPECT_EQ(page_.LShift->text(), "Pitch shift: -12");
  // The shift is sent at each change, so the log holds the values passed on the way; the last one
  // has to be where the thumb stopped.
  EXPECT_EQ(engine_.Take().back(), (Call{"SETARPEGGSHIFT", -12}));

  QTest::mouseDClick(slider, Qt::LeftButton, {}, at);

  EXPECT_EQ(slider->Value(), 0);
  EXPECT_EQ(page_.LShift->text(), "Pitch shift: 0");
  // Exactly one call, unlike the extra notes: pressing the thumb changes no value, so the reset is
  // the single change.
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGSHIFT", 0}));
}

TEST_F(ArpeggPageTest, EnableBoxSwitchesTheArpeggiatorAndItsStopButton) {
  chords_.chords_checked = chords_.chord_effect_on = true;

  QTest::mouseClick(page_.apgCk, Qt::LeftButton);
  ASSERT_TRUE(page_.apgCk->isChecked());
  EXPECT_TRUE(page_.bApgClear->isEnabled());
  EXPECT_FALSE(chords_.chord_effect_on);
  EXPECT_THAT(chords_.chords_enabled, ElementsAre(false));

  // Must come before the box is unchecked, because a disabled button ignores the click.
  QTest::mouseClick(page_.bApgClear, Qt::LeftButton);
  QTest::mouseClick(page_.apgCk, Qt::LeftButton);

  EXPECT_FALSE(page_.bApgClear->isEnabled());
  EXPECT_THAT(chords_.chords_enabled, ElementsAre(false, true));
  EXPECT_THAT(engine_.All(),
              ElementsAre(Call{"SETFXARPEGG", 1}, Call{"ARPEGGSTOP", 0}, Call{"SETFXARPEGG", 0}));
}

TEST_F(ArpeggPageTest, ModeItemsAndKeyboardButtonsReachTheEngine) {
  // Set after the controller was built; the button reads the channel when it is clicked.
  keyboards_[keyboard::KeyboardId::Lower].channel = 6;
  QTest::mouseClick(page_.apgtypeItems->button(1), Qt::LeftButton);
  page_.SBLow->click();
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGMODE", 1}, Call{"SETARPEGGCHANNEL", 6}));
  EXPECT_EQ(page_.LApgChan->text(), "Source channel:  7");
}

TEST_F(ArpeggPageTest, NoteLengthGoesBothWaysThroughTheChordPage) {
  page_.SLength->setFocus();
  // One arrow key is one step of the slider, from the starting 80 to 81.
  QTest::keyClick(page_.SLength, Qt::Key_Right);
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETARPEGGNOTELEN", 81}));
  EXPECT_THAT(chords_.shown_note_lengths, ElementsAre(81));
  EXPECT_EQ(page_.LNLen->text(), "Note length(ms): 81");

  // The chord page's SPLength moved.
  controller_.ShowNoteLength(640);
  EXPECT_EQ(page_.SLength->Value(), 640);
  EXPECT_EQ(page_.LNLen->text(), "Note length(ms): 640");
  EXPECT_THAT(engine_.All(), IsEmpty());
  // Still just the 81 from the key press: 640 was not handed back.
  EXPECT_THAT(chords_.shown_note_lengths, ElementsAre(81));
}

}  // namespace
}  // namespace vantel::fxpages::arpegg::testing
