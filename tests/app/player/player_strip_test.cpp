// The player's strip: its controls as the program names them, and clicks
// through the widgets reaching the player's logic and the (fake) media
// player, the buttons following the player's enabled set.

#include "app/player/player_strip.hpp"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "tests/app/player/player_fixture.hpp"

namespace vantel::player::testing {
namespace {

using Strings = std::vector<std::string>;

// Puts the real strip in front of the controller, with the fake player behind it. Build has to
// come before Connect, which dereferences controller_, and the strip is shown so that the
// visibility checks say something about the single controls.
class PlayerStripTest : public PlayerTest {
 protected:
  PlayerStripTest() : strip_(std::make_unique<TPlayerStrip>()) {
    Build(player_, *strip_);
    strip_->Connect(*controller_, player_);
    strip_->show();
  }
  // The strip goes while the base class still holds the controller and the fake player it is
  // connected to.
  ~PlayerStripTest() override { strip_.reset(); }

  // A disabled button ignores the mouse, so the state is asserted first. A failed ASSERT returns
  // from this helper alone; the calling test goes on.
  static void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string Lmidf() const { return strip_->LMidf->text().toStdString(); }
  // The names come in the fixed order play, pause, stop, and expected lists must follow it.
  Strings EnabledPlayerButtons() const {
    Strings enabled;
    if (strip_->btPlay->isEnabled()) enabled.push_back("play");
    if (strip_->btPause->isEnabled()) enabled.push_back("pause");
    if (strip_->btStop->isEnabled()) enabled.push_back("stop");
    return enabled;
  }

  std::unique_ptr<TPlayerStrip> strip_;
};

TEST_F(PlayerStripTest, ControlsStartAsTheProgramKnowsThem) {
  TPlayerStrip& strip = *strip_;
  EXPECT_EQ(strip.UseMPlayer->objectName(), "UseMPlayer");
  EXPECT_EQ(strip.UseMPlayer->text(), "MIDI Player");
  EXPECT_FALSE(strip.UseMPlayer->isChecked());
  EXPECT_EQ(strip.OpenMidFile->toolTip(), "Open MIDI file");
  EXPECT_FALSE(strip.OpenMidFile->isEnabled());
  EXPECT_EQ(strip.MDPlayer->toolTip(), "Playing controls");
  EXPECT_EQ(EnabledPlayerButtons(), Strings{});
  EXPECT_EQ(Lmidf(), "(none)");
  EXPECT_EQ(strip.GMIDFile->Minimum(), 0);
  EXPECT_EQ(strip.GMIDFile->Maximum(), 100);
  EXPECT_EQ(strip.MIDTimer->interval(), 500);
  EXPECT_FALSE(strip.MIDTimer->isActive());
  // The strip itself is already shown, so this is the group's own hidden state and not that of its
  // parent.
  EXPECT_FALSE(strip.MPSGrp->isVisible());
  EXPECT_EQ(strip.MPSGrp->title(), "Playscript");
  EXPECT_EQ(strip.LMPS->text(), "<none>");
  EXPECT_EQ(strip.BmpsPrev->toolTip(), "Previous command");
  EXPECT_EQ(strip.BmpsNext->toolTip(), "Next command");
  // The lookup is by object name and as QObject, because the list mixes widgets with a timer.
  for (const char* name : {"UseMPlayer", "OpenMidFile", "MDPlayer", "LMidf", "GMIDFile", "MIDTimer", "MPSGrp",
                           "LMPS", "BmpsPrev", "BmpsNext"}) {
    EXPECT_NE(strip.findChild<QObject*>(name), nullptr) << name;
  }
}

TEST_F(PlayerStripTest, UseMPlayerPlayAndStopThroughTheWidgets) {
  TPlayerStrip& strip = *strip_;
  // The answer of the file dialog is queued first, since the click on UseMPlayer asks for a file
  // before it returns.
  dialogs_.files.push_back("C:\\MIDI\\TUNE.MID");
  QTest::mouseClick(strip.UseMPlayer, Qt::LeftButton);
  EXPECT_TRUE(strip.UseMPlayer->isChecked());
  EXPECT_EQ(Lmidf(), "TUNE.MID");
  EXPECT_TRUE(strip.OpenMidFile->isEnabled());
  EXPECT_EQ(EnabledPlayerButtons(), Strings{"play"});
  EXPECT_EQ(player_.Take(), Strings{"open C:\\MIDI\\TUNE.MID"});

  Click(strip.btPlay);
  EXPECT_EQ(player_.Take(), Strings{"play"});
  EXPECT_EQ(EnabledPlayerButtons(), (Strings{"pause", "stop"}));
  EXPECT_TRUE(strip.MIDTimer->isActive());
  player_.position = 2500;
  // The strip's real 500 ms timer drives the gauge here, so the test has to run the event loop and
  // wait instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip.GMIDFile->Value() == 25; }, 5000))
      << "the timer shows the position";

  Click(strip.btStop);
  EXPECT_EQ(player_.Take(), Strings{"stop"});
  EXPECT_EQ(EnabledPlayerButtons(), Strings{"play"});
  EXPECT_FALSE(strip.MIDTimer->isActive());
  EXPECT_EQ(strip.GMIDFile->Value(), 0);

  // Shown in code, the check box runs no handler; clicked, it switches off.
  strip.ShowUseMPlayer(false);
  EXPECT_TRUE(player_.Take().empty());
  // Puts the check mark back so that the next click clears it; from the unchecked state the click
  // would switch the player on.
  strip.ShowUseMPlayer(true);
  QTest::mouseClick(strip.UseMPlayer, Qt::LeftButton);
  EXPECT_EQ(player_.Take(), Strings{"close"});
  EXPECT_EQ(EnabledPlayerButtons(), Strings{});
  EXPECT_FALSE(strip.OpenMidFile->isEnabled());
}

TEST_F(PlayerStripTest, AScriptRunsAndStepsThroughTheWidgets) {
  TPlayerStrip& strip = *strip_;
  // PAUSE 100 is 200 ticks of 500 ms, or 100 seconds, so the pause cannot run out by itself before
  // the test presses Next.
  WriteFile("SCRIPTS/SHOW.MPS", "PAUSE 100\r\nMIXER -,20\r\n");
  dialogs_.files.push_back("C:\\SCRIPTS\\SHOW.MPS");
  QTest::mouseClick(strip.UseMPlayer, Qt::LeftButton);
  EXPECT_TRUE(strip.MPSGrp->isVisible());
  EXPECT_EQ(strip.LMPS->text(), "SHOW.MPS");
  EXPECT_EQ(Lmidf(), "-playscript loaded-");

  Click(strip.btPlay);
  EXPECT_EQ(Lmidf(), "Pause..");
  EXPECT_EQ(EnabledPlayerButtons(), (Strings{"pause", "stop"}));
  EXPECT_TRUE(strip.MIDTimer->isActive());

  // Next leaves the pause, and MIXER runs within the same click. As it is the last line, the
  // script has stopped by the time the click returns.
  QTest::mouseClick(strip.BmpsNext, Qt::LeftButton);
  EXPECT_EQ(mixer_.calls, Strings{"control 0 20"});
  EXPECT_EQ(Lmidf(), "-playscript stopped-");
  EXPECT_EQ(EnabledPlayerButtons(), Strings{"play"});
  EXPECT_FALSE(strip.MIDTimer->isActive());
}

}  // namespace
}  // namespace vantel::player::testing
