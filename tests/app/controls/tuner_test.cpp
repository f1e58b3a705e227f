// The knob: turning follows the pointer's angle between the begin and end of
// a turn; double-click; keys and wheel.

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

#include "app/controls/slider_steps.hpp"
#include "app/controls/tuner.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

class TunerTest : public ::testing::Test {
 protected:
  TunerTest() {
    knob_.resize(100, 100);  // centre (50, 50)
    knob_.show();
    QObject::connect(&knob_, &TTuner::OnValueChange, [this](TTuner*, int v) { log_.Add("change", v); });
    QObject::connect(&knob_, &TTuner::OnTurnBegin, [this](TTuner*) { log_.Add("begin"); });
    QObject::connect(&knob_, &TTuner::OnTurnEnd, [this](TTuner*) { log_.Add("end"); });
    QObject::connect(&knob_, &TTuner::OnDblClick, [this](TTuner*) { log_.Add("dblclick"); });
  }

  void Move(QPoint to) { QTest::mouseMove(&knob_, to); }

  TTuner knob_;
  EventLog log_;
};

TEST_F(TunerTest, TurnFollowsThePointersAngle) {
  // The scale: 0 at the lower left, 127 at the lower right, clockwise.
  QTest::mousePress(&knob_, Qt::LeftButton, {}, QPoint(50, 10));  // top: the middle
  EXPECT_EQ(knob_.Value(), 64);
  EXPECT_TRUE(knob_.IsTurning());
  Move(QPoint(90, 50));  // right: 225 of 270 degrees
  EXPECT_EQ(knob_.Value(), 106);
  Move(QPoint(10, 50));  // left: 45 of 270 degrees
  EXPECT_EQ(knob_.Value(), 21);
  Move(QPoint(15, 85));  // lower left: the minimum
  EXPECT_EQ(knob_.Value(), 0);
  QTest::mouseRelease(&knob_, Qt::LeftButton, {}, QPoint(15, 85));
  EXPECT_FALSE(knob_.IsTurning());
  EXPECT_EQ(log_.Take(), (Events{"begin", "change 64", "change 106", "change 21", "change 0", "end"}));

  Move(QPoint(90, 50));  // no button: no turn
  EXPECT_EQ(knob_.Value(), 0);
}

TEST_F(TunerTest, TheGapAtTheBottomKeepsTheNearerEnd) {
  QTest::mousePress(&knob_, Qt::LeftButton, {}, QPoint(90, 75));  // lower right, near the end
  const int near_end = knob_.Value();
  EXPECT_GT(near_end, 115);
  Move(QPoint(55, 95));  // in the gap, right of the bottom
  EXPECT_EQ(knob_.Value(), 127);
  Move(QPoint(45, 95));  // still in the gap, left of the bottom: no jump to 0
  EXPECT_EQ(knob_.Value(), 127);
  Move(QPoint(50, 50));  // the very middle has no angle
  EXPECT_EQ(knob_.Value(), 127);
  Move(QPoint(15, 80));  // out on the left: the pointer is followed again
  EXPECT_LT(knob_.Value(), 10);
  QTest::mouseRelease(&knob_, Qt::LeftButton, {}, QPoint(15, 80));
}

TEST_F(TunerTest, DoubleClickRunsTheDoubleClickEventOnly) {
  knob_.SetValue(30);
  log_.Take();
  QTest::mouseDClick(&knob_, Qt::LeftButton, {}, QPoint(90, 50));
  EXPECT_EQ(log_.Take(), Events{"dblclick"});
  EXPECT_EQ(knob_.Value(), 30);
}

TEST_F(TunerTest, KeysAndWheelTurnByStepsEachATurnOfItsOwn) {
  SliderSteps::Shared() = SliderSteps{};
  knob_.SetValue(50);
  log_.Take();
  const struct {
    Qt::Key key;
    int value;
  } keys[] = {{Qt::Key_Up, 51}, {Qt::Key_Left, 50}, {Qt::Key_PageUp, 62}, {Qt::Key_PageDown, 50},
              {Qt::Key_End, 127}, {Qt::Key_Home, 0}};
  for (const auto& k : keys) {
    QTest::keyClick(&knob_, k.key);
    EXPECT_EQ(knob_.Value(), k.value);
    EXPECT_EQ(log_.Take(), (Events{"begin", "change " + std::to_string(k.value), "end"}));
  }
  QTest::keyClick(&knob_, Qt::Key_Down);  // at the minimum: nothing to turn
  EXPECT_EQ(log_.Take(), Events{});

  // Two half notches make one step.
  for (int i = 0; i < 2; ++i) {
    QWheelEvent half({50, 50}, knob_.mapToGlobal(QPoint(50, 50)), {}, {0, 60}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&knob_, &half);
  }
  EXPECT_EQ(knob_.Value(), 1);
  EXPECT_EQ(log_.Take(), (Events{"begin", "change 1", "end"}));
}

}  // namespace
}  // namespace vantel::controls
