/*
 * Drives a TFileBrowser through its real Qt controls over a temporary folder tree and checks
 * lists, selection and signals. A global environment keeps one QApplication alive for all tests,
 * and the fixture builds a fresh tree, window, browser and signal spies for each. The tests send
 * mouse, key and menu events to the controls and compare running signal counts, so within a test
 * each step depends on those before it.
 */
#include "app/browser/file_browser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

#include "tests/app/browser/temp_tree.hpp"

namespace vantel::browser {
namespace {

using testing::TempTree;

// Creates the QApplication before the first test and destroys it after the last, while the program
// is still inside the test run and not yet in static destruction.
class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps a reference to argc and uses argv for its whole life, so both are members
  // declared before app_ and not locals of SetUp.
  int argc_ = 1;
  // 16 characters and the closing zero; a longer name needs a larger array.
  char name_[17] = "app_browser_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialization, which comes before the tests run. GoogleTest takes
// ownership and deletes the environment itself, hence the release().
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

// The texts in row order, so comparisons check the sorting as well as the contents.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
  return texts;
}

QStringList Texts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// The browser's three controls on a shown window, over C: and D: in a
// temporary tree and E:, an empty CD drive; a spy on every signal.
class TFileBrowserTest : public ::testing::Test {
 protected:
  // The controls get fixed places that do not overlap, and the window must be exposed before a
  // test starts, because the clicks are aimed at item positions in the laid out lists.
  TFileBrowserTest() {
    browser_->DriveBox()->setGeometry(0, 0, 200, 30);
    browser_->DirectoryList()->setGeometry(0, 40, 200, 200);
    browser_->FileList()->setGeometry(210, 40, 200, 200);
    window_.resize(420, 250);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Static because it runs as the initializer of drives_, when tree_ exists but the later members
  // do not. The folder cdrom is mapped but never made, which is what makes E: unreadable.
  static fs::DriveMap Prepared(const TempTree& tree) {
    tree.Make("c/Sounds/piano.sf2");
    tree.Make("c/Sounds/ORGAN.SBK");
    tree.Make("c/Sounds/notes.txt");
    tree.Make("c/Sounds/Pianos/grand.sf2");
    tree.Make("c/Caf\xC3\xA9/");
    tree.Make("d/bank.sbk");
    fs::DriveMap drives;
    drives.Map('C', tree.Root() / "c");
    drives.Map('D', tree.Root() / "d");
    drives.Map('E', tree.Root() / "cdrom");
    return drives;
  }

  // The sum over all five spies; a spy added to the fixture must be added here too, or the tests
  // for silence will miss its signal.
  int Signals() const {
    return int(folder_changed_.count() + clicked_.count() + double_clicked_.count() + menu_.count() +
               not_ready_.count());
  }

  // Matches the whole name including its case, so it takes the name as listed. Returns null when
  // there is no such row, and the helpers below do not check for that.
  QListWidgetItem* File(const char* name) const {
    const auto found = browser_->FileList()->findItems(QString::fromUtf8(name), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  // In viewport coordinates, which is why the mouse events below go to list->viewport() and not to
  // the list.
  QPoint Center(QListWidget* list, QListWidgetItem* item) const { return list->visualItemRect(item).center(); }
  void Click(QListWidget* list, QListWidgetItem* item) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Center(list, item));
  }
  // Sends the events of a real double-click: press, release, double-click, release. The position
  // is computed once, so item is not used again after the first event, when a handler might have
  // refilled the list.
  void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    const QPoint at = Center(list, item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }

  // The order of the members matters: the tree is filled before the drives map it, the window
  // exists before its child browser, and the browser before the spies. Destruction runs the other
  // way, so the browser goes with window_ while the drives and the tree still exist.
  TempTree tree_;
  fs::DriveMap drives_ = Prepared(tree_);
  QWidget window_;
  TFileBrowser* browser_ = new TFileBrowser(&window_, drives_);  // owned by the window
  // The spies are connected before the constructor body shows the window, so signals sent during
  // showing are counted too.
  QSignalSpy folder_changed_{browser_, &TFileBrowser::FolderChanged};
  QSignalSpy clicked_{browser_, &TFileBrowser::FileClicked};
  QSignalSpy double_clicked_{browser_, &TFileBrowser::FileDoubleClicked};
  QSignalSpy menu_{browser_, &TFileBrowser::FileMenuRequested};
  QSignalSpy not_ready_{browser_, &TFileBrowser::DriveNotReady};
};

// Signals are for the user's actions; a caller that sets the folder, mask or file itself must not
// be called back.
TEST_F(TFileBrowserTest, SettingFromCodeFillsTheControlsAndEmitsNothing) {
  EXPECT_EQ(Texts(browser_->DriveBox()), (QStringList{"C:", "D:", "E:"}));
  EXPECT_EQ(browser_->DriveBox()->currentText(), "C:");
  EXPECT_EQ(Texts(browser_->DirectoryList()), (QStringList{QString::fromUtf8("Caf\xC3\xA9"), "Sounds"}));

  ASSERT_TRUE(browser_->SetFolder("c:\\sounds"));
  browser_->SetMask("*.SBK;*.SF2;*.WAV;*.VSF");
  EXPECT_EQ(browser_->Folder(), "C:\\Sounds\\");
  EXPECT_EQ(Texts(browser_->DirectoryList()), (QStringList{"..", "Pianos"}));
  EXPECT_EQ(Texts(browser_->FileList()), (QStringList{"ORGAN.SBK", "piano.sf2"}));
  EXPECT_EQ(browser_->SelectedPath(), "");

  // The name is found without regard to case, but the selection reports it as it is on disk.
  ASSERT_TRUE(browser_->SelectFile("PIANO.SF2"));
  EXPECT_EQ(browser_->SelectedName(), "piano.sf2");
  EXPECT_EQ(browser_->SelectedPath(), "C:\\Sounds\\piano.sf2");
  EXPECT_FALSE(browser_->SelectFile("notes.txt"));  // not under the mask
  // A failed SelectFile keeps the earlier selection.
  EXPECT_EQ(browser_->SelectedName(), "piano.sf2");

  ASSERT_TRUE(browser_->SetFolder("D:\\"));
  EXPECT_EQ(browser_->DriveBox()->currentText(), "D:");
  EXPECT_EQ(Texts(browser_->DirectoryList()), QStringList{});  // no ".." at a root
  EXPECT_FALSE(browser_->SetFolder("D:\\Missing"));
  EXPECT_EQ(browser_->Folder(), "D:\\");
  // Covers every call above, the refused ones included.
  EXPECT_EQ(Signals(), 0);
}

TEST_F(TFileBrowserTest, ReloadKeepsTheSelectionWhileItsFileIsThere) {
  ASSERT_TRUE(browser_->SetFolder("C:\\Sounds"));
  ASSERT_TRUE(browser_->SelectFile("organ.sbk"));
  tree_.Make("c/Sounds/new.sf2");
  browser_->Reload();
  // new.sf2 sorts first and moves ORGAN.SBK from row 1 to row 2, so the selection has to follow
  // the name and not the row.
  EXPECT_EQ(Texts(browser_->FileList()), (QStringList{"new.sf2", "notes.txt", "ORGAN.SBK", "piano.sf2"}));
  EXPECT_EQ(browser_->SelectedName(), "ORGAN.SBK");
  // The mask leaves one file, now in row 0, and the selection must survive that refill as well.
  browser_->SetMask("*.SBK");
  EXPECT_EQ(browser_->SelectedName(), "ORGAN.SBK");

  std::filesystem::remove(tree_.Root() / "c" / "Sounds" / "ORGAN.SBK");
  browser_->Reload();
  // With its file gone the selection becomes empty; it does not pass to a neighbour, and no signal
  // tells of it.
  EXPECT_EQ(browser_->SelectedPath(), "");
  EXPECT_EQ(Signals(), 0);
}

// The counts are cumulative: clicked_ goes 1, 2, 3, 4, 5, 6 through the steps, so a step added in
// the middle shifts the numbers after it.
TEST_F(TFileBrowserTest, ClicksDoubleClicksKeysAndTheMenuOnTheFileList) {
  ASSERT_TRUE(browser_->SetFolder("C:\\Sounds"));
  QListWidget* files = browser_->FileList();

  Click(files, File("ORGAN.SBK"));
  EXPECT_EQ(clicked_.count(), 1);
  EXPECT_EQ(browser_->SelectedPath(), "C:\\Sounds\\ORGAN.SBK");
  Click(files, File("ORGAN.SBK"));  // again on the selected file: still a click
  EXPECT_EQ(clicked_.count(), 2);

  DoubleClick(files, File("notes.txt"));
  EXPECT_EQ(clicked_.count(), 3);  // the first click of the two
  EXPECT_EQ(double_clicked_.count(), 1);
  EXPECT_EQ(browser_->SelectedName(), "notes.txt");

  // The arrow keys select like clicks; Enter is a double-click.
  files->setFocus();
  // notes.txt is in row 0 after the double-click, so Down leads to ORGAN.SBK in row 1.
  QTest::keyClick(files, Qt::Key_Down);
  EXPECT_EQ(clicked_.count(), 4);
  EXPECT_EQ(browser_->SelectedName(), "ORGAN.SBK");
  // Return adds a double-click but no click: the next click counted is the fifth, from the menu.
  QTest::keyClick(files, Qt::Key_Return);
  EXPECT_EQ(double_clicked_.count(), 2);

  // The menu selects the file under the pointer first, as a click.
  const QPoint at = Center(files, File("piano.sf2"));
  // The event is built by hand to choose its position: local to the viewport for finding the item,
  // global for placing the menu.
  QContextMenuEvent on_piano(QContextMenuEvent::Mouse, at, files->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(files->viewport(), &on_piano);
  EXPECT_EQ(browser_->SelectedName(), "piano.sf2");
  EXPECT_EQ(clicked_.count(), 5);
  ASSERT_EQ(menu_.count(), 1);
  // The signal's argument is the global position, so a receiver can open a menu there without
  // knowing the list.
  EXPECT_EQ(menu_.front().front().toPoint(), files->viewport()->mapToGlobal(at));
  // On the selected file it only asks for the menu.
  QCoreApplication::sendEvent(files->viewport(), &on_piano);
  EXPECT_EQ(clicked_.count(), 5);
  EXPECT_EQ(menu_.count(), 2);

  // The right button by itself selects nothing (the menu does).
  QTest::mouseClick(files->viewport(), Qt::RightButton, {}, Center(files, File("notes.txt")));
  EXPECT_EQ(browser_->SelectedName(), "piano.sf2");
  EXPECT_EQ(clicked_.count(), 5);

  // Pressed on one file and let go on another: one click, on the second.
  QTest::mousePress(files->viewport(), Qt::LeftButton, {}, Center(files, File("notes.txt")));
  QTest::mouseMove(files->viewport(), Center(files, File("ORGAN.SBK")));
  QTest::mouseRelease(files->viewport(), Qt::LeftButton, {}, Center(files, File("ORGAN.SBK")));
  // Only the release counts: a click on the press as well would have made it 7.
  EXPECT_EQ(clicked_.count(), 6);
  EXPECT_EQ(browser_->SelectedName(), "ORGAN.SBK");
  // Nothing done in the file list, Enter and double-clicks included, changes the folder.
  EXPECT_EQ(folder_changed_.count(), 0);
}

TEST_F(TFileBrowserTest, TheUserChangesFolderAndDrive) {
  QListWidget* folders = browser_->DirectoryList();
  DoubleClick(folders, folders->findItems("Sounds", Qt::MatchExactly).front());
  EXPECT_EQ(folder_changed_.count(), 1);
  EXPECT_EQ(browser_->Folder(), "C:\\Sounds\\");
  EXPECT_EQ(Texts(browser_->FileList()), (QStringList{"notes.txt", "ORGAN.SBK", "piano.sf2"}));

  folders->setFocus();
  // The rows are ".." and "Pianos", so this makes row 1 current; Return then opens the current
  // folder as a double-click does.
  folders->setCurrentRow(Texts(folders).indexOf("Pianos"));
  QTest::keyClick(folders, Qt::Key_Return);
  EXPECT_EQ(folder_changed_.count(), 2);
  EXPECT_EQ(browser_->Folder(), "C:\\Sounds\\Pianos\\");
  DoubleClick(folders, folders->item(0));  // ".."
  EXPECT_EQ(folder_changed_.count(), 3);
  EXPECT_EQ(browser_->Folder(), "C:\\Sounds\\");

  // A folder gone since it was listed: the lists are read again, nothing more.
  std::filesystem::remove_all(tree_.Root() / "c" / "Sounds" / "Pianos");
  // The row is still there because nothing has read the folder again since the removal; the failed
  // entry is what refreshes the list.
  DoubleClick(folders, folders->findItems("Pianos", Qt::MatchExactly).front());
  EXPECT_EQ(folder_changed_.count(), 3);
  EXPECT_EQ(Texts(folders), QStringList{".."});

  QComboBox* drives = browser_->DriveBox();
  drives->setFocus();
  // Moves the box from C: to D:. A key press counts as the user's choice and emits FolderChanged,
  // while SetFolder moves the same box silently.
  QTest::keyClick(drives, Qt::Key_Down);
  EXPECT_EQ(folder_changed_.count(), 4);
  EXPECT_EQ(browser_->Folder(), "D:\\");
  EXPECT_EQ(Texts(browser_->FileList()), QStringList{"bank.sbk"});

  QTest::keyClick(drives, Qt::Key_Down);  // E: has nothing to read
  ASSERT_EQ(not_ready_.count(), 1);
  // The signal names the drive that was refused, since the box has already gone back to D: when
  // the test looks.
  EXPECT_EQ(not_ready_.front().front().value<char>(), 'E');
  EXPECT_EQ(drives->currentText(), "D:");
  EXPECT_EQ(browser_->Folder(), "D:\\");
  EXPECT_EQ(folder_changed_.count(), 4);
  // Double-clicks and Return in the folder list must not be reported as actions on files.
  EXPECT_EQ(clicked_.count() + double_clicked_.count(), 0);
}

}  // namespace
}  // namespace vantel::browser
