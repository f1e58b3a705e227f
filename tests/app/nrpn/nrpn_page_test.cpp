// The NRPN page's real controls over its logic, offscreen: the chooser
// opened by a right-click, a press-drag on a slider through mouse events,
// the saved sets through MixerMenu, and TCCForm driven through its own
// buttons. The modal runner answers each dialog by working its controls.

#include <gmock/gmock.h>

#include <QTest>

#include "app/effects/mixer/mixer_menu.hpp"
#include "app/nrpn/nrpn_dialogs.hpp"
#include "app/nrpn/nrpn_page.hpp"
#include "tests/app/nrpn/nrpn_fixture.hpp"

namespace vantel::nrpn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::Field;

// Real widget events go in at one end and the tests read what comes out at the other: the messages
// in output_, the current keyboard's NRPN values, and the page's own labels and sliders. The
// controller sits between them and reaches dialogs through dialogs_, so a test sets answer_ before
// the event that opens one. Run counts the dialog and lets answer_ work it inside that event, so
// results can be checked on the next line. StartWith has to come first in a test, since it fills
// the sliders and the set list and then empties output_.
class NrpnPageTest : public ::testing::Test {
 protected:
  // The member initialisers have already run here, so controller_ was constructed while settings_
  // was still empty; settings_ is filled before anything else in the body. The fixed size and
  // show() give the sliders a real geometry for the mouse positions computed later.
  NrpnPageTest() {
    settings_.emplace(folder_ / "VANTEL.INI");
    page_.Connect(controller_);
    menu_.Attach(page_.CNRPNS, controller_);
    page_.resize(960, 520);
    page_.show();
  }

  // The temporary stream closes at the end of its statement, so the text is on disk before
  // SetupSliders gets the settings. The last Take drops whatever the set-up sent, which lets a
  // test compare its own output exactly.
  void StartWith(const std::string& ini) {
    std::ofstream(folder_ / "VANTEL.INI", std::ios::binary) << ini;
    controller_.SetupSliders(*settings_);
    controller_.FillSetList();
    controller_.EnableMidiInControls(true);
    output_.Take();
  }

  // Runs the dialog the page opens through `answer`, which works its
  // controls; the dialog's result is what it ended with.
  int Run(QDialog& dialog) {
    // The dialog is not executed here; its result comes from the buttons that answer_ clicks.
    // Without an answer_ an untouched QDialog gives 0, which is Rejected.
    ++dialogs_run_;
    if (answer_) answer_(dialog);
    return dialog.result();
  }

  // Gives -1 when no line matches the whole text; setCurrentRow takes that as no selection, so a
  // missing entry does not pick a wrong one.
  static int RowOf(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.front());
  }

  // The order of these members matters: dialogs_ and controller_ are built from the ones above
  // them, and destruction runs the other way, so the folder goes last.
  vantel::test::TempDir folder_;
  std::optional<settings::SettingsFile> settings_;
  keyboard::KeyboardState keyboards_;
  RecordingOutput output_;
  RecordingHost host_;  // the name dialog and the keyboard reset
  std::vector<dialogs::Message> messages_;
  std::vector<dialogs::Message> capturing_;
  // Used front to back by the capturing callback; when it is empty, that callback answers with the
  // first button. The plain message callback does not look at it.
  std::deque<dialogs::Answer> answers_;
  std::function<void(QDialog&)> answer_;
  int dialogs_run_ = 0;
  TNrpnPage page_;
  QtNrpnDialogs dialogs_{
      &page_, [this](QDialog& dialog) { return Run(dialog); },
      [this](std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons) {
        messages_.push_back({std::string(text), {}, kind, buttons, 0});
        return dialogs::FirstButton(buttons);
      },
      [this](std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons) {
        capturing_.push_back({std::string(text), {}, kind, buttons, 0});
        if (answers_.empty()) return dialogs::FirstButton(buttons);
        const dialogs::Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
      }};
  NrpnController controller_{NrpnParts{page_, output_, dialogs_, host_, host_, keyboards_, settings_, folder_.path()}};
  mixer::TMixerMenu menu_;
};

TEST_F(NrpnPageTest, TheChooserAndADragWorkThroughTheRealControls) {
  StartWith("");
  EXPECT_EQ(page_.LName(3)->text(), "03: LFO2 freq");
  EXPECT_EQ(page_.LValue(3)->text(), "-");
  EXPECT_EQ(page_.Slider(3)->Tag(), 2003);
  EXPECT_EQ(page_.LDErange->text(), "(0,0)");

  // Right-click on Slider3: the chooser lists the others, the first
  // selected; choosing "21: Initial Filter" with OK puts it on the slider.
  QStringList offered;
  // Starts at -1 so that the 0 expected below can only come from the chooser.
  int first_selected = -1;
  answer_ = [&](QDialog& dialog) {
    auto* chooser = qobject_cast<TfrmNRPNs*>(&dialog);
    // A failed ASSERT leaves only this lambda, not the test; the checks after the mouse events
    // still run.
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "NRPNs");
    for (int row = 0; row < chooser->LNRPNs->count(); ++row) offered << chooser->LNRPNs->item(row)->text();
    first_selected = chooser->LNRPNs->currentRow();
    chooser->LNRPNs->setCurrentRow(RowOf(chooser->LNRPNs, "21: Initial Filter"));
    chooser->btok->click();
  };
  controls::TNewSlider* slider = page_.Slider(3);
  const int middle_y = slider->height() / 2;
  QTest::mousePress(slider, Qt::RightButton, {}, QPoint(slider->width() / 2, middle_y));
  QTest::mouseRelease(slider, Qt::RightButton, {}, QPoint(slider->width() / 2, middle_y));
  EXPECT_EQ(dialogs_run_, 1);
  // The set holds 27 parameters, 0 to 26. With 0 to 11 on the sliders, 12 to 26 are left, which
  // makes 15.
  EXPECT_EQ(offered.size(), 15);
  EXPECT_EQ(offered.front(), "12: Env2 hold");
  EXPECT_EQ(first_selected, 0);
  EXPECT_EQ(page_.LName(3)->text(), "21: Initial Filter");
  EXPECT_EQ(slider->Maximum(), 127);
  EXPECT_EQ(page_.LValue(3)->text(), "-");
  // Putting another parameter on a slider sends nothing; only moving it does.
  EXPECT_THAT(output_.All(), ::testing::IsEmpty());

  // Press on the thumb (at the minimum, the left end), drag to the right
  // end and back to the middle, release.
  const int left = slider->contentsRect().left();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(left + 3, middle_y));
  // Ends 20 pixels beyond the slider, so the value stops at the maximum and the first data entry
  // is 127 whatever the thumb's width.
  QTest::mouseMove(slider, QPoint(slider->width() + 20, middle_y));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, middle_y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, middle_y));
  const SentList sent = output_.Take();
  // Two controllers select the parameter (99 and 98), then at least two data entries follow, one
  // for the right end and one for the middle. The selection is sent once for the whole drag.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], Cc(0, 99, 127));
  EXPECT_EQ(sent[1], Cc(0, 98, 21));
  EXPECT_EQ(sent[2], De(0, 127));
  const SentList entries(sent.begin() + 2, sent.end());
  EXPECT_THAT(entries, Each(Field(&Sent::kind, Sent::Kind::DataEntry)));
  const int value = slider->Value();
  // The bounds are wide because the value under the middle pixel depends on the thumb's size; the
  // exact value is read from the slider and compared with the output, label and keyboard state.
  EXPECT_GT(value, 40);
  EXPECT_LT(value, 90);
  EXPECT_EQ(entries.back(), De(0, value));
  EXPECT_EQ(page_.LValue(3)->text(), QString::number(value));
  EXPECT_EQ(keyboards_.Current().nrpn[21], value);

  // Cancel in the chooser leaves the slider as it is.
  answer_ = [](QDialog& dialog) { qobject_cast<TfrmNRPNs*>(&dialog)->btCancel->click(); };
  QTest::mousePress(page_.Slider(0), Qt::RightButton, {}, QPoint(10, middle_y));
  EXPECT_EQ(dialogs_run_, 2);
  EXPECT_EQ(page_.LName(0)->text(), "00: LFO1 delay");
}

TEST_F(NrpnPageTest, SetsAreSavedThroughMixerMenuAndRecalledFromTheList) {
  StartWith("");
  // The only value set, so the recall below sends exactly one NRPN.
  keyboards_.Current().nrpn[1] = 33;
  host_.names = {"Bright"};
  ASSERT_TRUE(menu_.PopupFor(page_.CNRPNS, page_.mapToGlobal(QPoint(0, 0))));
  EXPECT_FALSE(menu_.Sysex->isEnabled());
  EXPECT_FALSE(menu_.Rename->isEnabled());
  menu_.SaveNew->trigger();
  // Triggering the action from code does not close the menu, so it is hidden by hand.
  menu_.hide();
  ASSERT_EQ(page_.CNRPNS->count(), 1);
  EXPECT_EQ(page_.CNRPNS->currentText(), "Bright");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "NRPN.DAT"));
  ASSERT_TRUE(menu_.PopupFor(page_.CNRPNS, page_.mapToGlobal(QPoint(0, 0))));
  EXPECT_TRUE(menu_.Rename->isEnabled());
  EXPECT_TRUE(menu_.Delete->isEnabled());
  menu_.hide();

  // Recalled by choosing it in the list again.
  keyboards_.Current().nrpn[1] = 99;
  // With a single entry, Down has somewhere to go only from no selection. A key press also counts
  // as the user's choice, which setCurrentIndex alone does not.
  page_.CNRPNS->setCurrentIndex(-1);
  page_.CNRPNS->setFocus();
  QTest::keyClick(page_.CNRPNS, Qt::Key_Down);
  // Notes off (123) and controller reset (121) go out before the values. The 26 parameters not set
  // are skipped, and 33 replaces the 99 written above.
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 123, 0), Cc(0, 121, 0), Nrpn(0, 1, 33)}));
  EXPECT_EQ(page_.LValue(1)->text(), "33");
  EXPECT_EQ(page_.Slider(1)->Value(), 33);
}

TEST_F(NrpnPageTest, TheConversionTableIsEditedThroughTCCFormsControls) {
  StartWith("[CC Conversion]\r\nCC074=21\r\n");
  EXPECT_FALSE(page_.BConv->isEnabled());
  page_.CkCCTable->click();
  EXPECT_TRUE(page_.BConv->isEnabled());

  QStringList opened_with, closed_with;
  answer_ = [&](QDialog& dialog) {
    auto* form = qobject_cast<TCCForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "CC to NRPN Conversion Table");
    for (int row = 0; row < form->CList->count(); ++row) opened_with << form->CList->item(row)->text();
    EXPECT_EQ(form->CList->currentRow(), 0);
    EXPECT_EQ(form->CbNRPN->currentText(), "21: Initial Filter");
    EXPECT_EQ(form->BAdd->text(), "Add");
    // CC 10 to "03: LFO2 freq".
    form->SCC->SetValue(10);
    form->CbNRPN->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, so the signal a user's choice would send is emitted
    // here.
    emit form->CbNRPN->activated(3);
    form->BAdd->click();
    EXPECT_EQ(form->BAdd->text(), "Change");
    // A click on the line of SCC's controller shows that line's NRPN.
    form->show();
    form->SCC->SetValue(74);
    EXPECT_EQ(form->CbNRPN->currentText(), "03: LFO2 freq");
    QListWidgetItem* filter_line = form->CList->item(1);
    QTest::mouseClick(form->CList->viewport(), Qt::LeftButton, {},
                      form->CList->visualItemRect(filter_line).center());
    EXPECT_EQ(form->CList->currentRow(), 1);
    EXPECT_EQ(form->CbNRPN->currentText(), "21: Initial Filter");
    // "Clear All", answered No: nothing goes.
    answers_ = {dialogs::Answer::No};
    form->BDelAll->click();
    for (int row = 0; row < form->CList->count(); ++row) closed_with << form->CList->item(row)->text();
    form->BOk->click();
  };
  page_.BConv->click();
  EXPECT_EQ(dialogs_run_, 1);
  EXPECT_EQ(opened_with, QStringList{"074  21: Initial Filter"});
  EXPECT_EQ(closed_with, (QStringList{"010  03: LFO2 freq", "074  21: Initial Filter"}));
  ASSERT_EQ(capturing_.size(), 1u);
  EXPECT_EQ(capturing_[0].text, "Are you sure you want to clear all the conversions?");
  EXPECT_THAT(settings_->ListKeys("CC Conversion"), ElementsAre("CC010", "CC074"));
  // The edited table is in force at once: controller 10 at 127 on channel 2 leaves as NRPN 3 with
  // 127.
  EXPECT_TRUE(controller_.ConvertController(2, 10, 127));
  EXPECT_EQ(output_.Take(), (SentList{Nrpn(2, 3, 127)}));
  EXPECT_THAT(messages_, ::testing::IsEmpty());
}

}  // namespace
}  // namespace vantel::nrpn::testing
