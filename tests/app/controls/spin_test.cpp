// The spin edit (limits, decimal and hexadecimal text, typed values taken
// when finished, one event per change) and the spin button.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/controls/spin_btn.hpp"
#include "app/controls/spin_ed.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

// The log receives only OnValueChange, so an empty log after a call means that it changed the
// value silently or not at all.
class SpinEdTest : public ::testing::Test {
 protected:
  SpinEdTest() {
    spin_.show();
    QObject::connect(&spin_, &TSpinEd::OnValueChange, [this](TSpinEd* sender, qint64 v) {
      EXPECT_EQ(sender, &spin_);
      log_.Add("change", v);
    });
  }

  // Reads the line edit inside the control, so the shown text is checked separately from Value().
  QString Text() { return spin_.findChild<QLineEdit*>()->text(); }
  // Selecting everything first makes the typed text replace the old one, and Return finishes the
  // entry. A test of unfinished text has to send the keys itself.
  void Type(const QString& text) {
    spin_.selectAll();
    QTest::keyClicks(&spin_, text);
    QTest::keyClick(&spin_, Qt::Key_Return);
  }

  TSpinEd spin_;
  EventLog log_;
};

TEST_F(SpinEdTest, ValueStaysWithinTheLimitsAndChangesRunOneEvent) {
  spin_.SetRange(1, 16);
  EXPECT_EQ(spin_.Value(), 1);  // moved into the limits silently
  const struct {
    qint64 assigned, kept;
    Events events;
  } cases[] = {{12, 12, {"change 12"}}, {12, 12, {}}, {40, 16, {"change 16"}}, {-1, 1, {"change 1"}}};
  // The rows build on each other: the second 12 logs nothing because the value is already 12. The
  // first comparison also shows that SetRange was silent, as a "change 1" would still be in the
  // log.
  for (const auto& c : cases) {
    spin_.SetValue(c.assigned);
    EXPECT_EQ(spin_.Value(), c.kept);
    EXPECT_EQ(Text(), QString::number(c.kept));
    EXPECT_EQ(log_.Take(), c.events);
  }
  spin_.ShowValue(7);  // "without running its change handler"
  EXPECT_EQ(spin_.Value(), 7);
  EXPECT_EQ(Text(), "7");
  EXPECT_EQ(log_.Take(), Events{});
}

TEST_F(SpinEdTest, TypedTextCountsWhenFinishedAndIsClamped) {
  spin_.SetRange(1, 16);
  Type("12");
  EXPECT_EQ(log_.Take(), Events{"change 12"});  // never passes through 1
  Type("99");
  EXPECT_EQ(spin_.Value(), 16);
  EXPECT_EQ(Text(), "16");
  EXPECT_EQ(log_.Take(), Events{"change 16"});
  Type("4x");  // the letter is refused as it is typed
  EXPECT_EQ(spin_.Value(), 4);
  spin_.selectAll();
  // With no number to take, Return brings back the last value, 4.
  QTest::keyClick(&spin_, Qt::Key_Backspace);  // emptied: no number
  QTest::keyClick(&spin_, Qt::Key_Return);
  EXPECT_EQ(spin_.Value(), 4);
  EXPECT_EQ(Text(), "4");
}

TEST_F(SpinEdTest, ArrowsKeysAndWheelStepByTheIncrement) {
  spin_.SetRange(0, 10);
  spin_.SetIncrement(3);
  QTest::keyClick(&spin_, Qt::Key_Up);
  QTest::keyClick(&spin_, Qt::Key_Up);
  QTest::keyClick(&spin_, Qt::Key_Up);
  QTest::keyClick(&spin_, Qt::Key_Up);  // 12 is beyond the limit
  EXPECT_EQ(log_.Take(), (Events{"change 3", "change 6", "change 9", "change 10"}));
  QTest::keyClick(&spin_, Qt::Key_Up);  // at the limit: no step, no event
  EXPECT_EQ(log_.Take(), Events{});
  spin_.selectAll();
  QTest::keyClicks(&spin_, "2");  // typed, not yet confirmed: the base of the step
  // 2 - 3 is below the minimum, so the value becomes 0. A step from the old value 10 would have
  // given 7. The typed 2 gets no event of its own.
  QTest::keyClick(&spin_, Qt::Key_Down);
  EXPECT_EQ(log_.Take(), Events{"change 0"});
}

TEST_F(SpinEdTest, HexadecimalWithFixedDigits) {
  spin_.SetHexadecimal(true);
  spin_.SetDigits(4);
  spin_.SetRange(0, 0xFFFF);
  spin_.SetValue(0xBC);
  // The text is padded with zeros to the set number of digits, and lower-case input below is shown
  // in capitals.
  EXPECT_EQ(Text(), "00BC");
  Type("b488");
  EXPECT_EQ(spin_.Value(), 0xB488);
  EXPECT_EQ(Text(), "B488");
  Type("12345");  // beyond 4 digits' limit: clamped
  EXPECT_EQ(spin_.Value(), 0xFFFF);

  // No limits in hexadecimal: any 32-bit value.
  spin_.SetRange(0, 0);
  spin_.SetDigits(8);
  Type("FFFFFFFF");
  // This is 4294967295, too large for a signed 32-bit integer, which is why values are passed as
  // qint64.
  EXPECT_EQ(spin_.Value(), 0xFFFFFFFFLL);
  EXPECT_EQ(Text(), "FFFFFFFF");
  spin_.SetValue(-1);
  // Without limits, hexadecimal still has a lowest value of 0, unlike decimal, where negative
  // values are accepted.
  EXPECT_EQ(spin_.Value(), 0);
}

TEST_F(SpinEdTest, NoLimitsInDecimalTakeAnySigned32BitValue) {
  ASSERT_FALSE(spin_.HasLimits());
  Type("-300");
  EXPECT_EQ(spin_.Value(), -300);
  // 5,000,000,000 does not fit in 32 bits, so the largest signed value is kept.
  spin_.SetValue(5'000'000'000LL);
  EXPECT_EQ(spin_.Value(), 2147483647);
}

TEST_F(SpinEdTest, NotEditableStillStepsButRefusesTyping) {
  spin_.SetRange(1, 12);
  // ShowValue runs no event, so the log at the end holds the key step alone.
  spin_.ShowValue(2);
  spin_.SetEditable(false);
  Type("9");
  EXPECT_EQ(spin_.Value(), 2);
  QTest::keyClick(&spin_, Qt::Key_Up);
  EXPECT_EQ(spin_.Value(), 3);
  EXPECT_EQ(log_.Take(), Events{"change 3"});
}

// The button is 26 pixels high, so y 4 falls in the upper half and y 22 in the lower one. Both
// signals share one log to show their order.
class SpinBtnTest : public ::testing::Test {
 protected:
  SpinBtnTest() {
    button_.resize(18, 26);
    button_.show();
    QObject::connect(&button_, &TSpinBtn::OnUpClick, [this](TSpinBtn*) { log_.Add("up"); });
    QObject::connect(&button_, &TSpinBtn::OnDownClick, [this](TSpinBtn*) { log_.Add("down"); });
  }
  // Found by object name, so the name in the control and this one must stay the same.
  QTimer* Repeat() { return button_.findChild<QTimer*>("buttonRepeat"); }

  TSpinBtn button_;
  EventLog log_;
};

TEST_F(SpinBtnTest, EachHalfClicksAndRepeatsWhileHeld) {
  QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(9, 4));
  // The press itself clicks once, before any repeat.
  EXPECT_EQ(log_.Take(), Events{"up"});
  EXPECT_EQ(Repeat()->interval(), 400);
  // Running the timeout by hand avoids the real delay. The first one also shortens the interval
  // from 400 to 100.
  QMetaObject::invokeMethod(Repeat(), "timeout");
  EXPECT_EQ(Repeat()->interval(), 100);
  QMetaObject::invokeMethod(Repeat(), "timeout");
  EXPECT_EQ(log_.Take(), (Events{"up", "up"}));
  QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(9, 4));
  EXPECT_FALSE(Repeat()->isActive());

  QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(9, 22));
  QTest::keyClick(&button_, Qt::Key_Up);
  QTest::keyClick(&button_, Qt::Key_Down);
  // The keys choose the direction themselves, whichever half was clicked last.
  EXPECT_EQ(log_.Take(), (Events{"down", "up", "down"}));
}

}  // namespace
}  // namespace vantel::controls
