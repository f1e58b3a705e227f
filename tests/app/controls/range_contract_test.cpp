// The value contract shared by the knob and the slider: the value stays in
// its range; assigning it runs the change event and then the display event;
// assigning only the shown value runs the display event alone.

#include <gtest/gtest.h>

#include "app/controls/new_slider.hpp"
#include "app/controls/tuner.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

template <typename Control>
class RangeContractTest : public ::testing::Test {
 protected:
  RangeContractTest() {
    control_.SetRange(0, 127);
    QObject::connect(&control_, &Control::OnValueChange, [this](Control* sender, int v) {
      EXPECT_EQ(sender, &control_);
      log_.Add("change", v);
    });
    QObject::connect(&control_, &Control::OnDispValue, [this](Control* sender, int v) {
      EXPECT_EQ(sender, &control_);
      // The display sees the new value already stored.
      EXPECT_EQ(control_.Value(), v);
      log_.Add("display", v);
    });
  }

  Control control_;
  EventLog log_;
};

using Controls = ::testing::Types<TTuner, TNewSlider>;
TYPED_TEST_SUITE(RangeContractTest, Controls);

TYPED_TEST(RangeContractTest, SetValueClampsAndRunsChangeThenDisplay) {
  const struct {
    int assigned;
    int kept;
    Events events;
  } cases[] = {
      {90, 90, {"change 90", "display 90"}},
      {90, 90, {}},  // the same value again changes nothing
      {500, 127, {"change 127", "display 127"}},
      {-3, 0, {"change 0", "display 0"}},
  };
  for (const auto& c : cases) {
    this->control_.SetValue(c.assigned);
    EXPECT_EQ(this->control_.Value(), c.kept) << "assigned " << c.assigned;
    EXPECT_EQ(this->log_.Take(), c.events) << "assigned " << c.assigned;
  }
}

TYPED_TEST(RangeContractTest, ShowValueRunsTheDisplayEventAlone) {
  this->control_.ShowValue(40);
  EXPECT_EQ(this->control_.Value(), 40);
  EXPECT_EQ(this->log_.Take(), Events{"display 40"});
  // Shown again even when it stays (a page may have changed its label).
  this->control_.ShowValue(40);
  EXPECT_EQ(this->log_.Take(), Events{"display 40"});
  this->control_.ShowValue(1000);
  EXPECT_EQ(this->control_.Value(), 127);
  EXPECT_EQ(this->log_.Take(), Events{"display 127"});
}

TYPED_TEST(RangeContractTest, NarrowingTheRangeMovesTheValueWithoutAChange) {
  this->control_.SetValue(100);
  this->log_.Take();
  this->control_.SetRange(-50, 60);
  EXPECT_EQ(this->control_.Value(), 60);
  EXPECT_EQ(this->log_.Take(), Events{"display 60"});
  this->control_.SetRange(-50, 100);  // value still fits: nothing runs
  EXPECT_EQ(this->log_.Take(), Events{});
  this->control_.SetMinimum(200);  // the maximum follows a minimum above it
  EXPECT_EQ(this->control_.Maximum(), 200);
  EXPECT_EQ(this->control_.Value(), 200);
}

TYPED_TEST(RangeContractTest, HandlerAssigningAgainSeesConsistentEvents) {
  // A handler that corrects the value (a page tying two controls together)
  // gets the corrected value displayed last.
  QObject::connect(&this->control_, &TypeParam::OnValueChange, [this](TypeParam*, int v) {
    if (v > 100) this->control_.SetValue(100);
  });
  this->control_.SetValue(120);
  EXPECT_EQ(this->control_.Value(), 100);
  EXPECT_EQ(this->log_.Take().back(), "display 100");
}

}  // namespace
}  // namespace vantel::controls
