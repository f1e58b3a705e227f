// TfrmVSF's real controls over the editor, offscreen: the names and texts
// the window is built with, the list showing the editor's lines, a user's
// selection reaching the editor, the index buttons, the menu's enabling,
// the double-click test, and the position kept when the window goes.

#include "app/sounds/vsf/tfrm_vsf.hpp"

#include <gmock/gmock.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tests/app/sounds/vsf/vsf_fixture.hpp"

namespace vantel::sounds::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Byte 0xE9 becomes é here because Latin-1 and code page 1252 agree from 0xA0 upwards; they differ
// between 0x80 and 0x9F.
QString Text(const char* cp1252) { return QString::fromLatin1(cp1252); }

class TfrmVsfTest : public VsfEditorTest {
 protected:
  TfrmVsfTest() { window_ = std::make_unique<TfrmVSF>(editor_); }
  // Gives the texts back as UTF-8, so a line appended with the byte E9 is compared as C3 A9.
  std::vector<std::string> ListTexts() const {
    std::vector<std::string> texts;
    for (int row = 0; row < window_->LVBank->count(); ++row)
      texts.push_back(window_->LVBank->item(row)->text().toStdString());
    return texts;
  }
  // ClearAndSelect replaces the old selection as a plain click would, and the list's own signals
  // carry it to the editor.
  void UserSelects(int row) { window_->LVBank->setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }

  // Held by pointer so that a test can destroy the window early; otherwise it goes before the base
  // fixture's editor_, which it works on.
  std::unique_ptr<TfrmVSF> window_;
};

TEST_F(TfrmVsfTest, BuiltWithTheFormsNamesAndTexts) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Virtual SoundFont"));
  EXPECT_EQ(window_->VSFLabel->text(), QStringLiteral("(new file)"));
  EXPECT_TRUE(window_->VSFLabel->font().bold());
  EXPECT_EQ(window_->Label1->text(), QStringLiteral("Load as:   From:"));
  EXPECT_EQ(window_->LVBank->toolTip(), QStringLiteral("right-click for menu"));
  EXPECT_EQ(window_->LVBank->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(window_->bvOpen->toolTip(), QStringLiteral("Open VSF"));
  EXPECT_EQ(window_->bvSave->toolTip(), QStringLiteral("Save VSF"));
  EXPECT_EQ(window_->bvTest->toolTip(), QStringLiteral("Load VSF into AWE32 DRAM"));
  EXPECT_EQ(window_->wrBank->toolTip(), QStringLiteral("Apply bank index"));
  EXPECT_EQ(window_->wrInst->toolTip(), QStringLiteral("Apply instrument index"));
  EXPECT_EQ(window_->edBank->Maximum(), 999);
  EXPECT_EQ(window_->edInstr->Minimum(), 0);
  // Qt shows a doubled ampersand as one; a single one would mark a shortcut letter instead.
  EXPECT_EQ(window_->vsfSort->text(), QStringLiteral("Sort && check"));
  EXPECT_EQ(window_->VSFUp->text(), QStringLiteral("Load preset -  DblClick"));
  // findChild looks for the Qt object name, which is separate from the C++ member, so a control
  // left unnamed fails here although the code above reaches it.
  for (const char* name : {"VSFLabel",  "LVBank",     "bvOpen",  "bvSave",  "bvTest",    "edBank",   "wrBank",
                           "edInstr",   "wrInst",     "VSFPop",  "vsfSave", "vsfSaveAs", "vsfNew",   "vsfOpen",
                           "vsfDelete", "vsfComment", "vsfSort", "VSFUp",   "VSFLo",     "vsfCancel"}) {
    EXPECT_NE(window_->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
}

TEST_F(TfrmVsfTest, ListShowsTheEditorsLinesAndTakesTheUsersSelection) {
  editor_.AppendVsfLine("*Caf\xE9 set");
  editor_.AppendVsfLine("000:012=000:003-D:\\A.SF2/P");
  editor_.AppendVsfLine("000:013=000:004-D:\\A.SF2/Q");
  EXPECT_EQ(window_->LVBank->count(), 3);
  EXPECT_EQ(window_->LVBank->item(0)->text(), Text("*Caf\xE9 set"));

  UserSelects(1);
  EXPECT_EQ(editor_.Selected(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(editor_.ItemIndex(), 1);
  EXPECT_EQ(window_->edInstr->Value(), 12);  // LVBankClick

  // The button applies the value to the selected row: 000:012 becomes 007:012, while the
  // unselected row 2 keeps bank 000. The selection must outlive the rewriting of the list.
  window_->edBank->SetValue(7);
  window_->wrBank->click();
  EXPECT_THAT(ListTexts(),
              ElementsAre("*Caf\xC3\xA9 set", "007:012=000:003-D:\\A.SF2/P", "000:013=000:004-D:\\A.SF2/Q"));
  EXPECT_TRUE(window_->LVBank->item(1)->isSelected());
  EXPECT_FALSE(window_->LVBank->item(2)->isSelected());

  // Called directly, so no menu has to open. The enabling is worked out at each call, hence the
  // second call after the selection is cleared; sorting needs lines but no selection.
  window_->VSFPopPopup();
  EXPECT_TRUE(window_->vsfDelete->isEnabled());
  EXPECT_TRUE(window_->VSFLo->isEnabled());
  window_->LVBank->clearSelection();
  window_->VSFPopPopup();
  EXPECT_FALSE(window_->vsfDelete->isEnabled());
  EXPECT_TRUE(window_->vsfSort->isEnabled());
}

TEST_F(TfrmVsfTest, DoubleClickTestsTheEntryOnTheUpperKeyboard) {
  editor_.AppendVsfLine("*set");
  editor_.AppendVsfLine("001:010=002:005-D:\\A.SF2/Piano");
  // The row rectangles and mouse events below need a window that is shown and laid out.
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Empties the log, so that what showing the window may have written is not compared.
  log_.Take();
  for (int row : {0, 1}) {
    const QRect place = window_->LVBank->visualItemRect(window_->LVBank->item(row));
    // The first click selects the row that the double click then tests. Row 0 is a comment and
    // must log nothing; row 1, with source 002:005, is logged as preset 5, bank 2.
    QTest::mouseClick(window_->LVBank->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(window_->LVBank->viewport(), Qt::LeftButton, {}, place.center());
  }
  // The window shows the hourglass itself (not the recording view), and
  // takes it away again.
  EXPECT_THAT(log_.Take(), ElementsAre("test upper D:\\A.SF2 5 2 bank 0"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TfrmVsfTest, PositionIsStoredWhenTheWindowGoes) {
  window_->move(150, 90);
  // Destroying the window is what stores its position, so this has to come before the file is read
  // and before the second window is built.
  window_.reset();
  EXPECT_THAT(ReadNative("VANTEL.INI"), HasSubstr("VSF=150,90"));
  TfrmVSF again(editor_);
  EXPECT_EQ(again.pos(), QPoint(150, 90));
}

}  // namespace
}  // namespace vantel::sounds::testing
