// The Keyboard page's widgets wired to the engine: what a control or a key
// does reaches the loopback output as MIDI.

#include <QTest>

#include "tests/app/shell/shell_fixture.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test starts from a shown window and an emptied port, so the exact message lists below hold
// nothing but the test's own actions.
class KeyboardPageTest : public ShellTest {
 protected:
  void SetUp() override {
    Start(false);
    window_->show();
    ASSERT_TRUE(WaitUntil([this] { return window_->isVisible(); }));
    page_ = window_->KeyboardPage;
    port_.Take();  // what start-up sent
  }
  // Reading empties the port: each call returns what was sent since the one before.
  std::vector<std::uint32_t> Sent() { return ShortMessages(port_); }

  // Being a member, the port exists before SetUp starts the program, which then finds it as an
  // output device.
  mm::LoopbackOutputPort port_{"Loop Out"};
  TKeyboardPage* page_ = nullptr;
};

TEST_F(KeyboardPageTest, PcKeysPlayTheUpperKeyboard) {
  QTest::keyClick(window_.get(), Qt::Key_Q);
  QTest::keyClick(window_.get(), Qt::Key_I);
  EXPECT_THAT(Sent(), ElementsAre(Short(0x90, 60, 127), Short(0x80, 60, 127), Short(0x90, 72, 127),
                                  Short(0x80, 72, 127)));
  // A held key repeats without playing again.
  QTest::keyPress(window_.get(), Qt::Key_Z);
  // The last argument marks the event as an auto-repeat, which is how the window can tell it from
  // a new press.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"), true);
  QApplication::sendEvent(window_.get(), &repeat);
  QTest::keyRelease(window_.get(), Qt::Key_Z);
  EXPECT_THAT(Sent(), ElementsAre(Short(0x91, 36, 127), Short(0x81, 36, 127)));
}

TEST_F(KeyboardPageTest, KeysThatPlayNothingOrAreNotCaptured) {
  for (const Qt::Key key : {Qt::Key_4, Qt::Key_8, Qt::Key_F, Qt::Key_K}) QTest::keyClick(window_.get(), key);
  QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ShiftModifier);
  QTest::keyClick(window_.get(), Qt::Key_Q, Qt::AltModifier);  // a system key (mnemonics)
  EXPECT_THAT(Sent(), IsEmpty());
  // Control does not block a note, unlike Shift and Alt above.
  QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_THAT(Sent(), ElementsAre(Short(0x90, 60, 127), Short(0x80, 60, 127)));
  window_->CheckBox1->click();  // capture off
  QTest::keyClick(window_.get(), Qt::Key_Q);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(KeyboardPageTest, KnobsPedalAndBendSendTheirControllers) {
  page_->Tuner(1)->SetValue(90);
  page_->CPedal->click();
  page_->sLBend->SetValue(10000);
  page_->SpinPbSenz->SetValue(5);
  // The bend travels as two 7-bit halves, low first: 10000 gives 16 and 78. The bend range has no
  // controller of its own, so RPN 0 is selected with controllers 101 and 100 before data entry
  // carries the 5.
  EXPECT_THAT(Sent(), ElementsAre(Short(0xB0, 7, 90), Short(0xB0, 64, 100), Short(0xE0, 10000 & 0x7F, 10000 >> 7),
                                  Short(0xB0, 101, 0), Short(0xB0, 100, 0), Short(0xB0, 6, 5)));
  EXPECT_EQ(page_->ValueLabel(1)->text(), "90");
}

TEST_F(KeyboardPageTest, TheSelectorSwitchesToTheLowerKeyboard) {
  // This value belongs to the upper keyboard. It has to survive the switch to the lower one and
  // return at the end of the test.
  page_->Tuner(1)->SetValue(90);
  page_->SeleKeyb->click();
  EXPECT_EQ(page_->LKeys->Caption(), "Lower keys");
  EXPECT_EQ(page_->Tuner(1)->Value(), 100);  // the lower keyboard's own volume
  // The control counts channels from 1, while the status byte counts from 0, so channel 2 is sent
  // as 0xB1.
  EXPECT_EQ(page_->SpinChan->Value(), 2);
  EXPECT_EQ(page_->LRedir->text(), "redirected to selected channel: 2");
  // Drops what has been sent so far, so the next check sees the volume change alone.
  Sent();
  page_->Tuner(1)->SetValue(80);
  EXPECT_THAT(Sent(), ElementsAre(Short(0xB1, 7, 80)));
  page_->Panel1->OnClick(page_->Panel1);
  EXPECT_EQ(page_->LKeys->Caption(), "Upper keys");
  EXPECT_EQ(page_->Tuner(1)->Value(), 90);
}

TEST_F(KeyboardPageTest, ProgramAndBankFromTheirControls) {
  // Either control sends the bank and then the program, since a MIDI bank select takes effect with
  // the next program change. Changing just the bank therefore repeats program 40.
  page_->UInstr->setCurrentRow(40);
  page_->SUBank->SetValue(8);
  EXPECT_THAT(Sent(), ElementsAre(Short(0xB0, 0, 0), Short(0xC0, 40), Short(0xB0, 0, 8), Short(0xC0, 40)));
}

}  // namespace
}  // namespace vantel::shell::testing
