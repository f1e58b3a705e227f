// TDlgPlay's real controls over the editor, offscreen: the names and texts
// the window is built with, a file of drive D: picked in FList and dropped
// onto LScript through the list's own drop path, the settings panel and a
// move inside the list, drags that are not the window's, Del, and the
// panels that follow FType.

#include "app/playscript/editor/tdlg_play.hpp"

#include <gmock/gmock.h>

#include <QDropEvent>
#include <QTest>
#include <fstream>
#include <memory>

#include "tests/app/playscript/editor/editor_fixture.hpp"

namespace vantel::playscript::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the real window over the editor of EditorParts. The helpers play the user through Qt events
// and signals, so a test passes through the window's own handlers before it reaches the editor.
class TDlgPlayTest : public EditorParts {
 protected:
  // The base constructor has already mapped drive D: to dir_, so the drives passed to the window
  // lead to the files created here. A few bytes in each are enough, as these tests use only their
  // names and paths.
  TDlgPlayTest() {
    std::filesystem::create_directory(dir_ / "MID");
    std::ofstream(dir_ / "MID" / "SONG.MID") << "MThd";
    std::ofstream(dir_ / "MID" / "INTRO.MID") << "MThd";
    window_ = std::make_unique<TDlgPlay>(editor_, nullptr, fs::Drives());
    window_->resize(900, 500);
  }
  // The window works over editor_, which belongs to the base class, so it is destroyed first.
  ~TDlgPlayTest() override { window_.reset(); }

  // The user picks a command kind in FType.
  void ChooseKind(int kind) {
    window_->FType->setCurrentIndex(kind);
    // In Qt setCurrentIndex does not emit activated, which is kept for a choice by the user, so
    // the signal is sent by hand.
    emit window_->FType->activated(kind);
  }
  // The user clicks a file of FList.
  void ClickFile(const QString& name) {
    // A missing or doubled name fails the test here. ASSERT leaves only this helper, so the
    // calling test still runs on.
    const QList<QListWidgetItem*> found = window_->FList->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QPoint at = window_->FList->visualItemRect(found.front()).center();
    // Item rectangles are in viewport coordinates and the viewport receives the mouse, so the
    // click goes there and not to FList itself.
    QTest::mouseClick(window_->FList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // Where a row of LScript is, or a point below its last line.
  QPoint RowPoint(int row) const {
    // Four pixels above the lower edge, which lies below the last line only while the lines do not
    // fill the list.
    if (row < 0) return {10, window_->LScript->viewport()->height() - 4};
    return window_->LScript->visualItemRect(window_->LScript->item(row)).center();
  }
  // A drag carrying `data` enters LScript, moves to `at` and is dropped
  // there; whether the list took it.
  bool DropOnScript(const QMimeData& data, QPoint at, Qt::DropAction action = Qt::CopyAction) {
    QWidget* target = window_->LScript->viewport();
    QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, action, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Qt delivers no drop where the last move was refused, so a refusal during the drag ends the
    // attempt here.
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), action, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  // Read from the widget and not from the editor, so a line the window failed to show would be
  // noticed.
  std::vector<std::string> ListTexts() const {
    std::vector<std::string> texts;
    for (int row = 0; row < window_->LScript->count(); ++row)
      texts.push_back(window_->LScript->item(row)->text().toStdString());
    return texts;
  }

  std::unique_ptr<TDlgPlay> window_;
};

TEST_F(TDlgPlayTest, BuiltWithTheFormsNamesAndTexts) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("MIDI PlayScript editor"));
  EXPECT_EQ(window_->mpsLabel->text(), QStringLiteral("(new playscript)"));
  EXPECT_TRUE(window_->mpsLabel->font().bold());
  EXPECT_EQ(window_->mpsNew->toolTip(), QStringLiteral("New playscript"));
  EXPECT_EQ(window_->bvOpen->toolTip(), QStringLiteral("Open script file"));
  EXPECT_EQ(window_->mpsSave->toolTip(), QStringLiteral("Save script file"));
  EXPECT_EQ(window_->mpsSaveAs->toolTip(), QStringLiteral("Save as.."));
  EXPECT_EQ(window_->LScript->toolTip(), QStringLiteral("Use Del to delete selected lines"));
  EXPECT_EQ(window_->LScript->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(window_->FTypeHeading->text(), QStringLiteral("Choose script command:"));
  // ASSERT, because the texts below are read by index up to 8.
  ASSERT_EQ(window_->FType->count(), 9);
  EXPECT_EQ(window_->FType->itemText(0), QStringLiteral("Load SoundFont"));
  EXPECT_EQ(window_->FType->itemText(8), QStringLiteral("MCI command"));
  EXPECT_EQ(window_->btAdd->text(), QStringLiteral("^"));
  EXPECT_FALSE(window_->btAdd->isEnabled());
  EXPECT_EQ(window_->pFiles->title(), QStringLiteral("drag a file to the script"));
  EXPECT_EQ(window_->FList->toolTip(), QStringLiteral("Click&Drag to the Script"));
  EXPECT_EQ(window_->CkPath->text(), QStringLiteral("Include full path"));
  EXPECT_TRUE(window_->CkPath->isChecked());
  EXPECT_EQ(window_->SBank->Value(), 1);
  EXPECT_EQ(window_->SBank->Minimum(), 0);
  EXPECT_EQ(window_->Label3->text(), QStringLiteral("click and drag this panel to the Script contents"));
  EXPECT_EQ(window_->LInstr->text(), QStringLiteral("Instrument index: "));
  EXPECT_EQ(window_->SpBank->Value(), 1);
  EXPECT_EQ(window_->SpBank->Maximum(), 127);
  EXPECT_EQ(window_->SpInstr->Value(), -1);
  EXPECT_EQ(window_->SpInstr->Minimum(), -1);
  // The window is not shown in this test, so isVisible would be false for every control; isHidden
  // tells whether the control itself was hidden.
  EXPECT_TRUE(window_->pClear->isHidden());
  for (const char* name : {"mpsLabel", "mpsNew", "bvOpen", "mpsSave", "mpsSaveAs", "LScript", "FType", "btAdd",
                           "pFiles", "FList", "DriveBox", "DirList", "CkPath", "LdBank", "SBank", "pClear", "Label3",
                           "LText", "Edit1", "LBank", "SpBank", "LInstr", "SpInstr"}) {
    EXPECT_NE(window_->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
}

TEST_F(TDlgPlayTest, AFileDraggedFromFListBecomesItsLineWhereItIsDropped) {
  ASSERT_TRUE(window_->FileBrowser->SetFolder("D:\\MID"));
  ChooseKind(2);
  // Both files are found although the mask is the lower-case "*.mid" and their names are in upper
  // case.
  EXPECT_EQ(window_->FList->count(), 2);  // the mask of "Play MIDI file"
  ClickFile(QStringLiteral("SONG.MID"));
  EXPECT_TRUE(window_->btAdd->isEnabled());  // FListClick

  // The same drag data serves both drops. The line is built from what is selected at the moment of
  // the drop, so after INTRO.MID is clicked the second drop gives that file.
  const std::unique_ptr<QMimeData> file = window_->DragData(DragSource::FList);
  ASSERT_TRUE(DropOnScript(*file, RowPoint(-1)));
  EXPECT_THAT(editor_.Lines(), ElementsAre("PLAY D:\\MID\\SONG.MID"));
  EXPECT_THAT(ListTexts(), ElementsAre("PLAY D:\\MID\\SONG.MID"));

  window_->CkPath->setChecked(false);
  ClickFile(QStringLiteral("INTRO.MID"));
  ASSERT_TRUE(DropOnScript(*file, RowPoint(0)));  // onto the first line: before it
  EXPECT_THAT(ListTexts(), ElementsAre("PLAY INTRO.MID", "PLAY D:\\MID\\SONG.MID"));
  EXPECT_TRUE(editor_.Modified());
}

TEST_F(TDlgPlayTest, ThePanelAndAMoveDropLikeTheFileList) {
  ChooseKind(7);
  EXPECT_FALSE(window_->pClear->isHidden());
  EXPECT_TRUE(window_->pFiles->isHidden());
  EXPECT_EQ(window_->LBank->text(), QStringLiteral("Seconds:"));
  window_->SpBank->SetValue(0);
  const std::unique_ptr<QMimeData> panel = window_->DragData(DragSource::pClear);
  ASSERT_TRUE(DropOnScript(*panel, RowPoint(-1)));
  // The panel is read at the drop as well: the same data gave "PAUSE" at 0 and now gives "PAUSE
  // 5".
  window_->SpBank->SetValue(5);
  ASSERT_TRUE(DropOnScript(*panel, RowPoint(-1)));
  window_->btAdd->click();
  EXPECT_THAT(ListTexts(), ElementsAre("PAUSE", "PAUSE 5", "PAUSE 5"));

  // The user selects the first line and drags it onto the last.
  window_->LScript->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  const std::unique_ptr<QMimeData> line = window_->DragData(DragSource::LScript);
  // Row 2 is the last of three lines, and the moved line takes that index once it has left row 0.
  ASSERT_TRUE(DropOnScript(*line, RowPoint(2), Qt::MoveAction));
  EXPECT_THAT(ListTexts(), ElementsAre("PAUSE 5", "PAUSE 5", "PAUSE"));
  EXPECT_TRUE(window_->LScript->item(2)->isSelected());

  // Two selected lines are refused, and so is anything not this window's.
  window_->LScript->item(0)->setSelected(true);
  // The data accepted a moment ago is refused now, because row 0 joins the still selected row 2
  // and a move takes exactly one line.
  EXPECT_FALSE(DropOnScript(*line, RowPoint(0), Qt::MoveAction));
  // A second window with an editor of its own. Its panel data names the same kind of source, yet
  // it must not add a line here.
  PlayScriptEditor other({dialogs_, mixer_, player_, capture_});
  TDlgPlay stranger(other);
  EXPECT_FALSE(DropOnScript(*stranger.DragData(DragSource::pClear), RowPoint(-1)));
  QMimeData text;
  // Refused even though the text reads like a valid script line: the window takes its own drags,
  // not text.
  text.setText(QStringLiteral("PLAY X.MID"));
  EXPECT_FALSE(DropOnScript(text, RowPoint(-1)));
  EXPECT_THAT(ListTexts(), ElementsAre("PAUSE 5", "PAUSE 5", "PAUSE"));
}

TEST_F(TDlgPlayTest, PressingOnAFileAndMovingDragsItAndStillCountsTheClick) {
  ASSERT_TRUE(window_->FileBrowser->SetFolder("D:\\MID"));
  ChooseKind(2);
  QWidget* viewport = window_->FList->viewport();
  const QListWidgetItem* song = window_->FList->findItems(QStringLiteral("SONG.MID"), Qt::MatchExactly).front();
  const QPoint at = window_->FList->visualItemRect(song).center();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
  // Qt's drag distance separates a click from a drag, so the move has to go beyond it to start
  // one.
  const QPoint away = at + QPoint(QApplication::startDragDistance() + 5, 0);
  // A move is caused by no button, hence NoButton, while the left button is given as held; without
  // that it would not count as dragging.
  QMouseEvent move(QEvent::MouseMove, QPointF(away), viewport->mapToGlobal(QPointF(away)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  // The drag is over (the offscreen desktop takes no drops); the press was
  // a click on the file all the same.
  EXPECT_EQ(window_->FileBrowser->SelectedName(), "SONG.MID");
  // No release is ever sent, so the file must be selected and the button enabled by the press and
  // the drag alone.
  EXPECT_TRUE(window_->btAdd->isEnabled());
  window_->btAdd->click();
  EXPECT_THAT(ListTexts(), ElementsAre("PLAY D:\\MID\\SONG.MID"));
}

TEST_F(TDlgPlayTest, DelOnTheListDeletesTheSelectedLine) {
  ChooseKind(6);
  EXPECT_EQ(window_->LText->text(), QStringLiteral("To clear an entire bank, set the Instrument index to -1"));
  EXPECT_EQ(window_->LBank->text(), QStringLiteral("Bank Index"));
  window_->SpBank->SetValue(3);
  window_->btAdd->click();
  window_->SpInstr->SetValue(12);
  // The instrument box starts at -1, so the first click gave "CLEAR 3"; with 12 set, the same bank
  // gives "CLEAR 3,12".
  window_->btAdd->click();
  ASSERT_THAT(ListTexts(), ElementsAre("CLEAR 3", "CLEAR 3,12"));
  window_->LScript->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(window_->LScript, Qt::Key_Delete);
  EXPECT_THAT(ListTexts(), ElementsAre("CLEAR 3,12"));
  EXPECT_THAT(Shown(), IsEmpty());
}

TEST_F(TDlgPlayTest, ClosingAskedToStayKeepsTheWindowOpen) {
  // The window must be visible for the checks after close to tell a refused close from an accepted
  // one.
  window_->show();
  ChooseKind(7);
  // Adds "PAUSE 1" from the starting value of SpBank, which makes the script modified; otherwise
  // closing would not ask.
  window_->btAdd->click();
  dialogs_.messages.Answer(dialogs::Answer::Cancel);
  window_->close();
  EXPECT_TRUE(window_->isVisible());
  dialogs_.messages.Answer(dialogs::Answer::No);
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1"));  // hidden, not gone
}

TEST_F(TDlgPlayTest, TheMciNotifyReachesThePlayer) {
  // The window passes the message on to the editor, which tells the player. The window and lParam
  // values differ from those in the editor's own test and do not affect the outcome.
  window_->HandleMciNotify({.window = 3, .message = kMmMciNotify, .wParam = kMciNotifySuccessful, .lParam = 0});
  EXPECT_EQ(player_.completed, 1);
}

}  // namespace
}  // namespace vantel::playscript::testing
