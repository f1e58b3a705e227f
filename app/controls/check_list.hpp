#pragma once
// TcheckList, the check list: a list of text rows with one selected row.
// A tab in a row's text moves on to the next tab stop, so rows can show
// columns ("name<TAB>value" on the FX page, the echo table's four columns).
// Rows may carry check boxes (SetCheckable). A right-button press never
// changes the selection: it only reports OnMouseDown, so a page can act on
// the row that is selected ("right-click to adjust the selected item").
//
// Events:
//   OnClick       the user clicked a row or moved the selection with the
//                 keyboard (`RListChange` and other `…Click`/`…Change`
//                 handlers of a list). SetItemIndex runs nothing.
//   OnDblClick    left double-click on the list             (`…DblClick`)
//   OnMouseDown   any mouse button pressed on the list       (`…MouseDown`)
//   OnClickCheck  the user toggled a row's check box; SetChecked runs nothing.

#include <QListWidget>

namespace vantel::controls {

class TcheckList : public QListWidget {
  Q_OBJECT

 public:
  explicit TcheckList(QWidget* parent = nullptr);

  int RowCount() const { return count(); }
  // The row's text; empty for a row that does not exist.
  QString Row(int index) const;
  // Replaces a row's text (nothing happens for a row that does not exist).
  void SetRow(int index, const QString& text);
  void AddRow(const QString& text);
  void ClearRows();

  // The selected row, -1 for none.
  int ItemIndex() const;
  // Selects a row (-1 or a row that does not exist: none), without OnClick.
  void SetItemIndex(int index);

  // Distance between tab stops in dialog units: a quarter of the font's
  // average character width each, so columns scale with the font.
  int TabStop() const { return tab_stop_; }
  void SetTabStop(int dialog_units);
  double TabStopPixels() const;

  bool Checkable() const { return checkable_; }
  void SetCheckable(bool checkable);
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

 signals:
  void OnClick(vantel::controls::TcheckList* sender);
  void OnDblClick(vantel::controls::TcheckList* sender);
  void OnMouseDown(vantel::controls::TcheckList* sender, Qt::MouseButton button,
                   Qt::KeyboardModifiers modifiers, QPoint position);
  void OnClickCheck(vantel::controls::TcheckList* sender, int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Prepare(QListWidgetItem* item) const;
  void ItemChanged(QListWidgetItem* item);

  int tab_stop_ = 32;
  bool checkable_ = false;
  int tag_ = 0;
  int quiet_ = 0;  // > 0 while the program itself changes rows
};

}  // namespace vantel::controls
