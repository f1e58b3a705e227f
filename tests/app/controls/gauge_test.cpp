// The gauge shows a value with its text; the drag gauge lets the user choose
// a position between the start and end of a drag.

#include <gtest/gtest.h>

#include <QTest>

#include "app/controls/gauge.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

TEST(GaugeTest, ShowsTheValueClampedWithItsText) {
  ToaGauge gauge;
  gauge.SetRange(0, 28672);
  gauge.SetTextFormat("%v of %m k (%p%)");
  const struct {
    int assigned, kept;
    const char* text;
  } cases[] = {{17804, 17804, "17804 of 28672 k (62%)"},
               {40000, 28672, "28672 of 28672 k (100%)"},
               {-5, 0, "0 of 28672 k (0%)"}};
  for (const auto& c : cases) {
    gauge.SetValue(c.assigned);
    EXPECT_EQ(gauge.Value(), c.kept);
    EXPECT_EQ(gauge.Text(), c.text);
  }
  gauge.SetRange(5, 5);  // an empty range shows 0 %
  EXPECT_EQ(gauge.Percent(), 0);
  gauge.SetTextFormat("");
  EXPECT_EQ(gauge.Text(), "");
}

TEST(GaugeTest, DoubleClickRunsTheDoubleClickEvent) {
  ToaGauge gauge;
  gauge.resize(200, 20);
  gauge.show();
  int double_clicks = 0;
  QObject::connect(&gauge, &ToaGauge::OnDblClick, [&](ToaGauge* sender) {
    EXPECT_EQ(sender, &gauge);
    ++double_clicks;
  });
  QTest::mouseClick(&gauge, Qt::LeftButton);
  EXPECT_EQ(double_clicks, 0);
  QTest::mouseDClick(&gauge, Qt::LeftButton);
  EXPECT_EQ(double_clicks, 1);
}

class DragGaugeTest : public ::testing::Test {
 protected:
  DragGaugeTest() {
    gauge_.resize(201, 20);  // the bar runs from x 0.5 to 200.5: 2 pixels per percent
    gauge_.show();
    QObject::connect(&gauge_, &TDragGauge::OnStartDrag, [this](TDragGauge*) { log_.Add("start"); });
    QObject::connect(&gauge_, &TDragGauge::OnChange, [this](TDragGauge*, int v) { log_.Add("change", v); });
    QObject::connect(&gauge_, &TDragGauge::OnEndDrag, [this](TDragGauge* g) { log_.Add("end", g->Value()); });
  }

  TDragGauge gauge_;
  EventLog log_;
};

TEST_F(DragGaugeTest, PressDragAndReleaseChooseAPosition) {
  gauge_.SetValue(10);  // the program's progress: no events
  EXPECT_EQ(log_.Take(), Events{});
  QTest::mousePress(&gauge_, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_TRUE(gauge_.IsDragging());
  QTest::mouseMove(&gauge_, QPoint(260, 10));  // beyond the end
  QTest::mouseMove(&gauge_, QPoint(150, 3));
  QTest::mouseRelease(&gauge_, Qt::LeftButton, {}, QPoint(150, 3));
  EXPECT_FALSE(gauge_.IsDragging());
  EXPECT_EQ(log_.Take(), (Events{"start", "change 25", "change 100", "change 75", "end 75"}));

  QTest::mouseClick(&gauge_, Qt::LeftButton, {}, QPoint(150, 10));  // a click is a short drag
  EXPECT_EQ(log_.Take(), (Events{"start", "end 75"}));
}

TEST_F(DragGaugeTest, KeysMoveByShortDrags) {
  gauge_.SetValue(50);
  QTest::keyClick(&gauge_, Qt::Key_Right);
  QTest::keyClick(&gauge_, Qt::Key_PageDown);
  QTest::keyClick(&gauge_, Qt::Key_Home);
  QTest::keyClick(&gauge_, Qt::Key_Left);  // at the start: nothing
  EXPECT_EQ(log_.Take(), (Events{"start", "change 51", "end 51", "start", "change 41", "end 41", "start",
                                 "change 0", "end 0"}));
}

}  // namespace
}  // namespace vantel::controls
