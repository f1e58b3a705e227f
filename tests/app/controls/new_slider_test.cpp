// The slider: thumb drag, track presses with their modifier steps and the
// repeat while the button stays down, double-click, right button, keys.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "app/controls/new_slider.hpp"
#include "app/controls/slider_steps.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using testing::WaitUntil;
using Events = std::vector<std::string>;

// The long side of the slider in pixels. The points below are derived from it, for example the
// maximum end at x 210.
constexpr int kLength = 212;

// Each test starts with a horizontal slider from 0 to 100 at 50, with its signals written into one
// log. Pressing in the middle takes the thumb, and pressing near an end hits the track.
class SliderTest : public ::testing::Test {
 protected:
  SliderTest() {
    // The steps are shared by the whole process. They are reset here and again in the destructor,
    // so a test that changes them neither depends on an earlier test nor affects a later one.
    SliderSteps::Shared() = SliderSteps{};
    Make(Qt::Horizontal);
  }
  ~SliderTest() override { SliderSteps::Shared() = SliderSteps{}; }

  // A second call replaces the slider and, with it, the old connections. Range and value are set
  // before the signals are connected, so preparing the slider logs nothing.
  void Make(Qt::Orientation orientation) {
    slider_ = std::make_unique<TNewSlider>(orientation);
    slider_->resize(orientation == Qt::Horizontal ? QSize(kLength, 24) : QSize(24, kLength));
    slider_->SetRange(0, 100);
    slider_->ShowValue(50);  // the thumb in the middle of the track
    slider_->show();
    TNewSlider* s = slider_.get();
    QObject::connect(s, &TNewSlider::OnValueChange, [this](TNewSlider*, int v) { log_.Add("change", v); });
    QObject::connect(s, &TNewSlider::OnSlideBegin, [this](TNewSlider*) { log_.Add("begin"); });
    QObject::connect(s, &TNewSlider::OnSlideEnd, [this](TNewSlider*) { log_.Add("end"); });
    QObject::connect(s, &TNewSlider::OnThumbDblClick, [this](TNewSlider*) { log_.Add("dblclick"); });
    QObject::connect(s, &TNewSlider::OnMouseDown,
                     [this](TNewSlider*, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                       log_.Add(button == Qt::RightButton ? "down right" : "down left");
                     });
  }

  // The timer is found by its object name, so renaming it in the slider makes this return null. It
  // is looked up on each call because Make may have replaced the slider.
  QTimer* RepeatTimer() { return slider_->findChild<QTimer*>("trackRepeat"); }
  // QRect rounds its centre down, to (105, 11) for 212 by 24, so one pixel is added each way.
  QPoint Middle() const { return slider_->rect().center() + QPoint(1, 1); }  // 106, 12
  // Both ends have y 12, which fits the horizontal slider only; the vertical test uses points of
  // its own.
  QPoint MaximumEnd() const { return QPoint(kLength - 2, 12); }
  QPoint MinimumEnd() const { return QPoint(1, 12); }

  std::unique_ptr<TNewSlider> slider_;
  EventLog log_;
};

TEST_F(SliderTest, DraggingTheThumbFollowsThePointerBetweenBeginAndEnd) {
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, Middle());
  EXPECT_EQ(slider_->Value(), 50);  // taking the thumb moves nothing
  EXPECT_TRUE(slider_->IsSliding());
  QTest::mouseMove(slider_.get(), MaximumEnd() + QPoint(40, 30));  // beyond the end, off the track
  EXPECT_EQ(slider_->Value(), 100);
  // x is 212 / 4 = 53. The exact value depends on the size of the thumb, so the test bounds it and
  // then uses the value it read in the expected log.
  QTest::mouseMove(slider_.get(), QPoint(kLength / 4, 12));
  const int quarter = slider_->Value();
  EXPECT_GT(quarter, 0);
  EXPECT_LT(quarter, 30);
  QTest::mouseMove(slider_.get(), Middle());
  EXPECT_EQ(slider_->Value(), 50);
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, Middle());
  EXPECT_FALSE(slider_->IsSliding());
  // Taking the thumb logs "begin" but no change; after that each of the three moves logs one
  // change.
  EXPECT_EQ(log_.Take(), (Events{"down left", "begin", "change 100", "change " + std::to_string(quarter),
                                 "change 50", "end"}));
  EXPECT_FALSE(RepeatTimer()->isActive());
}

TEST_F(SliderTest, VerticalSlidersHaveTheirMaximumAtTheTop) {
  Make(Qt::Vertical);
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, QPoint(12, 1));  // above the thumb
  // A press near the top steps up from 50, so the maximum is at that end.
  EXPECT_EQ(slider_->Value(), 51);
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, QPoint(12, 1));
  // The value is 51 now, so the thumb sits only slightly above the middle and a press at y 107
  // still takes it.
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, QPoint(12, kLength / 2 + 1));  // the thumb
  QTest::mouseMove(slider_.get(), QPoint(12, kLength + 20));
  EXPECT_EQ(slider_->Value(), 0);
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, QPoint(12, kLength + 20));
}

TEST_F(SliderTest, TrackPressStepsTowardsThePressByTheModifiersStep) {
  // Ctrl beats Alt beats Shift when several are held.
  const struct {
    Qt::KeyboardModifiers modifiers;
    int step;
  } cases[] = {
      {Qt::NoModifier, 1},
      {Qt::ShiftModifier, 12},
      {Qt::AltModifier, 2},
      {Qt::ControlModifier, 5},
      {Qt::ShiftModifier | Qt::AltModifier, 2},
      {Qt::ShiftModifier | Qt::ControlModifier, 5},
      {Qt::AltModifier | Qt::ControlModifier, 5},
      {Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 5},
  };
  // Each combination is tried in both directions, for example Shift from 50 to 62 and from 50 to
  // 38. The steps are the defaults that the fixture restored.
  for (const auto& c : cases) {
    for (const bool towards_maximum : {true, false}) {
      // Starting again from the middle leaves room for the largest step both ways.
      slider_->ShowValue(50);
      log_.Take();
      const QPoint at = towards_maximum ? MaximumEnd() : MinimumEnd();
      const int expected = towards_maximum ? 50 + c.step : 50 - c.step;
      QTest::mousePress(slider_.get(), Qt::LeftButton, c.modifiers, at);
      EXPECT_EQ(slider_->Value(), expected) << "modifiers " << c.modifiers.toInt();
      EXPECT_TRUE(RepeatTimer()->isActive());
      QTest::mouseRelease(slider_.get(), Qt::LeftButton, c.modifiers, at);
      EXPECT_FALSE(RepeatTimer()->isActive());
      // The step happens on the press itself. The release comes before the first repeat, so there
      // is exactly one change.
      EXPECT_EQ(log_.Take(), (Events{"down left", "begin", "change " + std::to_string(expected), "end"}));
    }
  }
}

TEST_F(SliderTest, TrackStepsComeFromTheSharedSettings) {
  SliderSteps::Shared() = SliderSteps{.shift_click = 7, .alt_click = 3, .ctrl_click = 0};
  const struct {
    Qt::KeyboardModifiers modifiers;
    int value;
  } cases[] = {{Qt::ShiftModifier, 57}, {Qt::AltModifier, 53}, {Qt::ControlModifier, 51}};  // 0 counts as 1
  for (const auto& c : cases) {
    slider_->ShowValue(50);
    QTest::mousePress(slider_.get(), Qt::LeftButton, c.modifiers, MaximumEnd());
    QTest::mouseRelease(slider_.get(), Qt::LeftButton, c.modifiers, MaximumEnd());
    EXPECT_EQ(slider_->Value(), c.value);
  }
  // 95 + 7 would be 102, so the value ends at 100.
  slider_->ShowValue(95);  // the step stops at the end of the range
  QTest::mousePress(slider_.get(), Qt::LeftButton, Qt::ShiftModifier, MaximumEnd());
  EXPECT_EQ(slider_->Value(), 100);
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, Qt::ShiftModifier, MaximumEnd());
}

TEST_F(SliderTest, HeldTrackPressRepeatsAfter400ThenEvery100Milliseconds) {
  // at[0] is the step made by the press, at[1] the first repeat and at[2] the second.
  std::vector<qint64> at;  // milliseconds after the press of each change
  QElapsedTimer clock;
  QObject::connect(slider_.get(), &TNewSlider::OnValueChange, [&](TNewSlider*, int) { at.push_back(clock.elapsed()); });
  // Started before the press, so the time measured up to the first repeat includes the whole
  // delay.
  clock.start();
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, MaximumEnd());
  ASSERT_EQ(slider_->Value(), 51);
  EXPECT_EQ(RepeatTimer()->interval(), 400);

  // An ASSERT, because at[1] exists only once the second change has come.
  ASSERT_TRUE(WaitUntil([&] { return slider_->Value() == 52; }));
  EXPECT_GE(at[1], 400);
  EXPECT_EQ(RepeatTimer()->interval(), 100);
  ASSERT_TRUE(WaitUntil([&] { return slider_->Value() == 53; }));
  EXPECT_GE(at[2] - at[1], 95);  // a timer may be late, never early

  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, MaximumEnd());
  EXPECT_FALSE(RepeatTimer()->isActive());
  // Longer than one repeat interval of 100 milliseconds, so a timer that was still running would
  // have moved the value past 53.
  QTest::qWait(150);
  EXPECT_EQ(slider_->Value(), 53);
}

TEST_F(SliderTest, RepeatStopsWhenTheThumbReachesThePointer) {
  // x is 212 * 4 / 5 = 169, about four fifths of the way, so the thumb should stop near 80. The
  // bounds below are wide because its size matters.
  const QPoint press(kLength * 4 / 5, 12);
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, press);
  // The timeout signal is run by hand, so the test need not wait for real time. The limit of 60
  // ends the loop even if the timer never stops; at one per step, 49 steps would already go from
  // 51 to 100.
  for (int i = 0; i < 60 && RepeatTimer()->isActive(); ++i) QMetaObject::invokeMethod(RepeatTimer(), "timeout");
  EXPECT_FALSE(RepeatTimer()->isActive());
  const int reached = slider_->Value();
  EXPECT_GT(reached, 65);
  EXPECT_LT(reached, 95);
  // The thumb is under the pointer now: pressing there takes the thumb.
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, press);
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, press);
  // A press on the track would have changed the value by 1, so an unchanged value shows that the
  // thumb was taken.
  EXPECT_EQ(slider_->Value(), reached);
  QTest::mouseRelease(slider_.get(), Qt::LeftButton, {}, press);
}

TEST_F(SliderTest, DisablingDuringASlideEndsIt) {
  // A handler may disable the slider while the button is down; the release
  // then never reaches it, so the slide must end here and the repeat stop.
  QTest::mousePress(slider_.get(), Qt::LeftButton, {}, MaximumEnd());
  // Drops the entries of the press, so that only what disabling causes is compared.
  log_.Take();
  slider_->setEnabled(false);
  EXPECT_EQ(log_.Take(), Events{"end"});
  EXPECT_FALSE(slider_->IsSliding());
  EXPECT_FALSE(RepeatTimer()->isActive());
}

TEST_F(SliderTest, DoubleClickAndRightButtonDoNotSlide) {
  QTest::mouseDClick(slider_.get(), Qt::LeftButton, {}, Middle());
  EXPECT_EQ(log_.Take(), Events{"dblclick"});
  QTest::mousePress(slider_.get(), Qt::RightButton, {}, MaximumEnd());
  QTest::mouseRelease(slider_.get(), Qt::RightButton, {}, MaximumEnd());
  // At this point a left press would step the value; the right button is only reported.
  EXPECT_EQ(log_.Take(), Events{"down right"});
  EXPECT_EQ(slider_->Value(), 50);
}

TEST_F(SliderTest, KeysStepAsSlidesOfTheirOwn) {
  const struct {
    Qt::Key key;
    int value;
  } keys[] = {{Qt::Key_Right, 51}, {Qt::Key_Down, 50}, {Qt::Key_PageUp, 62},
              {Qt::Key_PageDown, 50}, {Qt::Key_End, 100}, {Qt::Key_Home, 0}};
  // The rows run in order and each starts from the value the one before it left: 50, 51, 50, 62,
  // 50, 100, 0. Each key must therefore change the value, and each logs a complete slide without a
  // mouse press.
  for (const auto& k : keys) {
    QTest::keyClick(slider_.get(), k.key);
    EXPECT_EQ(log_.Take(), (Events{"begin", "change " + std::to_string(k.value), "end"}));
  }
}

}  // namespace
}  // namespace vantel::controls
