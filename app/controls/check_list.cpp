/*
 * A list widget that lines up tab-separated columns, can show check boxes and reports what the
 * user does. A delegate paints and measures the rows, asking the list for its tab distance.
 * Methods that change rows hold quiet_ above zero meanwhile, so that ItemChanged can take what is
 * left for a toggled check box. Of the mouse buttons only the left reaches the base class, and key
 * presses are judged by comparing the selected row before and after.
 */
#include "app/controls/check_list.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <memory>

namespace vantel::controls {

namespace {

// Draws a row as the style does, but with the list's tab stops in the text.
class TabStopDelegate final : public QStyledItemDelegate {
 public:
  explicit TabStopDelegate(TcheckList* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QString text = row.text;
    // With the text emptied, the style draws the rest of the row, such as its background and check
    // box; the text follows below with the list's tab stops.
    row.text.clear();
    const QWidget* widget = row.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

    const QRectF box = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget).adjusted(3, 0, -3, 0);
    const auto group = (row.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const auto role = (row.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
    layout.setWrapMode(QTextOption::NoWrap);
    layout.setTabStopDistance(list_->TabStopPixels());
    painter->save();
    painter->setClipRect(box);
    painter->setFont(row.font);
    painter->setPen(row.palette.color(group, role));
    painter->drawText(box, text, layout);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The style measures the text with its own idea of tabs; measure it
    // with the list's tab stops instead.
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QString text = row.text;
    row.text = QStringLiteral(" ");
    QSize size = QStyledItemDelegate::sizeHint(row, index);
    const int tabs = int(list_->TabStopPixels() + 0.5);
    // The 6 makes up for the 3 pixels paint leaves free on each side.
    size.rwidth() += row.fontMetrics.size(Qt::TextSingleLine | Qt::TextExpandTabs, text, tabs).width() + 6;
    return size;
  }

 private:
  TcheckList* list_;
};

}  // namespace

TcheckList::TcheckList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  // Like a list box: rows longer than the list are cut, not scrolled.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new TabStopDelegate(this));  // owned by the list (Qt parent)
  connect(this, &QListWidget::itemClicked, this, [this] { emit OnClick(this); });
  connect(this, &QListWidget::itemChanged, this, &TcheckList::ItemChanged);
}

QString TcheckList::Row(int index) const {
  const QListWidgetItem* row = item(index);
  return row != nullptr ? row->text() : QString();
}

void TcheckList::SetRow(int index, const QString& text) {
  QListWidgetItem* row = item(index);
  if (row == nullptr) return;
  // setText raises itemChanged, which on a checkable list would pass for a click on the check box.
  ++quiet_;
  row->setText(text);
  --quiet_;
}

void TcheckList::AddRow(const QString& text) {
  ++quiet_;
  auto row = std::make_unique<QListWidgetItem>(text);
  // Done before the row joins the list, so it appears with its flags and check state in place.
  Prepare(row.get());
  addItem(row.release());  // the list owns its rows
  --quiet_;
}

void TcheckList::ClearRows() { clear(); }

int TcheckList::ItemIndex() const {
  const QListWidgetItem* row = currentItem();
  // A row can be current without being selected, for example after clearSelection; that counts as
  // none.
  return row != nullptr && row->isSelected() ? currentRow() : -1;
}

void TcheckList::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    // Both calls are needed, as clearing the selection leaves the current row where it was.
    clearSelection();
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  scrollToItem(item(index));
}

void TcheckList::SetTabStop(int dialog_units) {
  tab_stop_ = std::max(1, dialog_units);
  viewport()->update();
}

double TcheckList::TabStopPixels() const {
  // The average width over the alphabet, as dialog units are reckoned.
  const QFontMetricsF metrics(font());
  const double average =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  // A unit is a quarter of the average width: with letters 7 pixels wide on average, the default
  // 32 gives 32 * 7 / 4 = 56 pixels, or eight letters.
  return tab_stop_ * average / 4.0;
}

void TcheckList::Prepare(QListWidgetItem* row) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkable_) flags |= Qt::ItemIsUserCheckable;
  row->setFlags(flags);
  if (checkable_) {
    // A tick already there survives a second SetCheckable(true); switching check boxes off erases
    // it, so switching them on again starts unchecked.
    if (row->data(Qt::CheckStateRole).isNull()) row->setCheckState(Qt::Unchecked);
  } else {
    // A box is drawn wherever this role holds data, so it must be emptied, not set to unchecked.
    row->setData(Qt::CheckStateRole, QVariant());
  }
}

void TcheckList::SetCheckable(bool checkable) {
  checkable_ = checkable;
  ++quiet_;
  for (int i = 0; i < count(); ++i) Prepare(item(i));
  --quiet_;
}

bool TcheckList::Checked(int index) const {
  const QListWidgetItem* row = item(index);
  return row != nullptr && checkable_ && row->checkState() == Qt::Checked;
}

void TcheckList::SetChecked(int index, bool checked) {
  QListWidgetItem* row = item(index);
  if (row == nullptr || !checkable_) return;
  ++quiet_;
  row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  --quiet_;
}

void TcheckList::ItemChanged(QListWidgetItem* row) {
  // Only the user's check box toggles get here: every change the program
  // makes is wrapped in quiet_.
  if (quiet_ == 0 && checkable_) emit OnClickCheck(this, this->row(row));
}

void TcheckList::mousePressEvent(QMouseEvent* event) {
  // Sent before the base class acts, so a handler still sees the selection from before the press.
  emit OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
  if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
}

// Matches mousePressEvent, so the base class does not get a release whose press was kept from it.
void TcheckList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QListWidget::mouseReleaseEvent(event);
}

void TcheckList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QListWidget::mouseDoubleClickEvent(event);
  emit OnDblClick(this);
}

void TcheckList::keyPressEvent(QKeyEvent* event) {
  // A key that leaves the selection alone, such as Down on the last row, gives no OnClick.
  const int before = ItemIndex();
  QListWidget::keyPressEvent(event);
  if (ItemIndex() != before) emit OnClick(this);
}

}  // namespace vantel::controls
