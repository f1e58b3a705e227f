// The check list: rows, the selected row, clicks from mouse and keyboard,
// the right button that leaves the selection alone, check boxes.

#include <gtest/gtest.h>

#include <QTest>

#include "app/controls/check_list.hpp"
#include "tests/app/controls/event_log.hpp"

namespace vantel::controls {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

// The list starts with three rows and no selected row, and its four signals write into one log, so
// a test checks their order against each other as well as their number. The rows go in before the
// signals are connected, so filling the list leaves no entries.
class CheckListTest : public ::testing::Test {
 protected:
  CheckListTest() {
    list_.resize(240, 160);
    for (const char* row : {"Early delay\t7F00", "Early level\t8023", "Late delay\t8146"}) list_.AddRow(row);
    list_.show();
    QObject::connect(&list_, &TcheckList::OnClick, [this](TcheckList* l) { log_.Add("click", l->ItemIndex()); });
    QObject::connect(&list_, &TcheckList::OnDblClick, [this](TcheckList* l) { log_.Add("dblclick", l->ItemIndex()); });
    QObject::connect(&list_, &TcheckList::OnClickCheck, [this](TcheckList*, int row) { log_.Add("check", row); });
    // The index is read inside the handler, so the entry shows which row was selected at the
    // moment of the press, not the row under the pointer.
    QObject::connect(&list_, &TcheckList::OnMouseDown,
                     [this](TcheckList* l, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                       log_.Add(button == Qt::RightButton ? "right down" : "left down", l->ItemIndex());
                     });
  }

  // visualItemRect gives viewport coordinates, so clicks at this point must be sent to
  // list_.viewport() and not to the list itself.
  QPoint RowCentre(int row) { return list_.visualItemRect(list_.item(row)).center(); }

  TcheckList list_;
  EventLog log_;
};

TEST_F(CheckListTest, RowsAndTheSelectedRowSetByTheProgramRunNothing) {
  EXPECT_EQ(list_.RowCount(), 3);
  EXPECT_EQ(list_.ItemIndex(), -1);
  list_.SetRow(1, "Early level\t9000");
  list_.SetRow(7, "nothing there");  // ignored
  EXPECT_EQ(list_.Row(1), "Early level\t9000");
  EXPECT_EQ(list_.Row(7), "");
  list_.SetItemIndex(2);
  EXPECT_EQ(list_.ItemIndex(), 2);
  list_.SetItemIndex(-1);
  EXPECT_EQ(list_.ItemIndex(), -1);
  // One look at the end covers SetRow and SetItemIndex alike, because nothing has emptied the log
  // before.
  EXPECT_EQ(log_.Take(), Events{});
}

TEST_F(CheckListTest, MouseAndKeyboardSelectionRunTheClickEvent) {
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, RowCentre(1));
  // The press is reported before the selection moves, hence -1, and the click after it, hence 1.
  EXPECT_EQ(log_.Take(), (Events{"left down -1", "click 1"}));
  QTest::keyClick(&list_, Qt::Key_Down);
  EXPECT_EQ(log_.Take(), Events{"click 2"});
  QTest::keyClick(&list_, Qt::Key_Down);  // already on the last row
  EXPECT_EQ(log_.Take(), Events{});
  // A double-click as the system delivers it: a click, then the second press.
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, RowCentre(0));
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, RowCentre(0));
  // Row 2 is still selected at the first press. The double-click adds no second "left down".
  EXPECT_EQ(log_.Take(), (Events{"left down 2", "click 0", "dblclick 0"}));
}

TEST_F(CheckListTest, RightButtonReportsWithoutChangingTheSelection) {
  list_.SetItemIndex(0);
  QTest::mouseClick(list_.viewport(), Qt::RightButton, {}, RowCentre(2));
  EXPECT_EQ(list_.ItemIndex(), 0);
  // The press was on row 2, but the entry carries the selected row, 0.
  EXPECT_EQ(log_.Take(), Events{"right down 0"});
}

TEST_F(CheckListTest, CheckBoxesToggledByTheUserRunTheirEvent) {
  list_.SetCheckable(true);
  list_.SetChecked(1, true);
  EXPECT_TRUE(list_.Checked(1));
  EXPECT_FALSE(list_.Checked(0));
  EXPECT_EQ(log_.Take(), Events{});
  list_.SetItemIndex(0);
  // Space toggles the selected row, which is why row 0 is selected first.
  QTest::keyClick(&list_, Qt::Key_Space);
  EXPECT_TRUE(list_.Checked(0));
  EXPECT_EQ(log_.Take(), Events{"check 0"});
  list_.SetCheckable(false);
  // Row 1 was checked above, but without check boxes it reads as unchecked.
  EXPECT_FALSE(list_.Checked(1));
}

}  // namespace
}  // namespace vantel::controls
