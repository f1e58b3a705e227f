/*
 * Builds the page's widgets and carries values between them and the controller, making no effect
 * decisions of its own. The constructor creates the reverb group, the chorus column and one popup
 * menu; Connect then ties the widgets' signals to controller handlers, so the page does not react
 * to the user until it has run. In the other direction the controller reads and changes the
 * widgets through the view methods, whose text is CP1252 on its side and QString on the widgets'
 * side. The variation lists and reverb rows live only in the widgets and are read back from there.
 * Both variation lists share the popup menu, with popup_kind_ remembering which one it was opened
 * for.
 */
#include "app/effects/fx_manager/fx_manager_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::fx_manager {

namespace {

using controls::FromCp1252;
using controls::ToCp1252;
using controls::Named;

// Shared by the four-digit editors and the slider, so a value that fits one fits the other.
constexpr int kRegisterMaximum = 0xFFFF;
// RList's tab stop, in dialog units.
constexpr int kRowTabStop = 30;

// The digit count also decides the limits: 4 gives 0 to 65535, while 8 sets no range here, since a
// value such as FFFFFFFF (4294967295) does not fit a signed 32-bit int.
controls::TSpinEd* HexSpin(QWidget* parent, const char* name, int digits) {
  auto* spin = Named(new controls::TSpinEd(parent), name);
  spin->SetHexadecimal(true);
  spin->SetDigits(digits);
  // Four digits hold a register word; eight any doubleword (no limits).
  if (digits == 4) spin->SetRange(0, kRegisterMaximum);
  return spin;
}

QComboBox* VariationList(QWidget* parent, const char* name) {
  auto* box = Named(new QComboBox(parent), name);
  box->setToolTip(QObject::tr("right-click for menu"));
  // With this policy a right-click emits customContextMenuRequested, which Connect turns into the
  // popup menu; without it the signal would not come.
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  box->setMinimumContentsLength(18);
  // The width hint follows the 18-character minimum instead of the longest entry, so a long custom
  // name cannot widen the page.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

struct ChorusEditorInfo {
  const char* name;
  const char* label;
  int digits;
};
// The order matters: entry i becomes chorus_spins_[i], sits in grid row i + 1 and is the editor
// that ChorusEditor and ShowChorusEditor reach as index i. ChParm4, for instance, is index 3.
constexpr std::array<ChorusEditorInfo, kChorusEditorCount> kChorusEditors{{
    {"ChParm1", "Feedback level:", 4},
    {"ChParm2", "Delay offset:", 4},
    {"ChParm3", "LFO depth:", 4},
    {"ChParm4", "LFO frequency:", 8},
    {"ChParm5", "Delay offset2:", 8},
}};

}  // namespace

TFxManagerPage::TFxManagerPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelFxManager"));
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(10);
  // The stretch factors 3 and 2 divide the width between reverb and chorus in that ratio.
  page->addWidget(BuildReverbGroup(), 3);
  page->addWidget(BuildChorusGroup(), 2);
  BuildMenu();
}

QWidget* TFxManagerPage::BuildReverbGroup() {
  GReverb = Named(new QGroupBox(tr("Reverb"), this), "GReverb");
  auto* layout = new QVBoxLayout(GReverb);
  CstReverb = VariationList(GReverb, "CstReverb");
  RList = Named(new controls::TcheckList(GReverb), "RList");
  RList->SetTabStop(kRowTabStop);
  layout->addWidget(CstReverb);
  layout->addWidget(RList, 1);

  Parameter = Named(new QGroupBox(tr("Parameter"), GReverb), "Parameter");
  auto* editors = new QHBoxLayout(Parameter);
  SpinRVal = HexSpin(Parameter, "SpinRVal", 4);
  SlideRVal = Named(new controls::TNewSlider(Qt::Horizontal, Parameter), "SlideRVal");
  SlideRVal->SetRange(0, kRegisterMaximum);
  editors->addWidget(SpinRVal);
  editors->addWidget(SlideRVal, 1);
  layout->addWidget(Parameter);

  RTest = Named(new QPushButton(tr("Test Reverb"), GReverb), "RTest");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(RTest);
  layout->addLayout(buttons);
  return GReverb;
}

QWidget* TFxManagerPage::BuildChorusGroup() {
  auto* column = new QWidget(this);
  auto* outer = new QVBoxLayout(column);
  outer->setContentsMargins(0, 0, 0, 0);

  GChorus = Named(new QGroupBox(tr("Chorus"), column), "GChorus");
  auto* grid = new QGridLayout(GChorus);
  cstChorus = VariationList(GChorus, "cstChorus");
  grid->addWidget(cstChorus, 0, 0, 1, 2);
  // Row 0 holds the variation list, so the editors start at row 1. With five of them the test
  // button lands in row 6, and the empty row 7 takes the spare height, keeping the controls
  // together at the top.
  for (std::size_t i = 0; i < kChorusEditors.size(); ++i) {
    const ChorusEditorInfo& info = kChorusEditors[i];
    auto* label = new QLabel(tr(info.label), GChorus);
    chorus_spins_[i] = HexSpin(GChorus, info.name, info.digits);
    label->setBuddy(chorus_spins_[i]);
    grid->addWidget(label, int(i) + 1, 0);
    grid->addWidget(chorus_spins_[i], int(i) + 1, 1);
  }
  // The named pointers are aliases of the array's elements, not further widgets.
  ChParm1 = chorus_spins_[0];
  ChParm2 = chorus_spins_[1];
  ChParm3 = chorus_spins_[2];
  ChParm4 = chorus_spins_[3];
  ChParm5 = chorus_spins_[4];
  BTestChorus = Named(new QPushButton(tr("Test Chorus"), GChorus), "BTestChorus");
  grid->addWidget(BTestChorus, int(kChorusEditors.size()) + 1, 1, Qt::AlignRight);
  grid->setRowStretch(int(kChorusEditors.size()) + 2, 1);
  outer->addWidget(GChorus, 1);

  auto* engine = new QHBoxLayout;
  EfxReset = Named(new QToolButton(column), "EfxReset");
  EfxReset->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  EfxReset->setText(tr("Reset"));
  EfxReset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  EfxReset->setToolTip(tr("Reset efx engine !"));
  RImport = Named(new QPushButton(tr("Import"), column), "RImport");
  RImport->setToolTip(tr("Import  FXWorkshop or SysEx"));
  engine->addWidget(EfxReset);
  engine->addStretch(1);
  engine->addWidget(RImport);
  outer->addLayout(engine);
  return column;
}

void TFxManagerPage::BuildMenu() {
  PopFx = Named(new QMenu(this), "PopFx");
  const auto add = [this](const char* name, const QString& caption) {
    QAction* action = PopFx->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  fxsave = add("fxsave", tr("&Save parameters"));
  fxRename = add("fxRename", tr("Rename variation"));
  fxDelete = add("fxDelete", tr("Delete variation"));
  PopFx->addSeparator();
  fxsysex = add("fxsysex", tr("Save as SysEx.."));
  fxSyxSend = add("fxSyxSend", tr("Send SysEx"));
  PopFx->addSeparator();
  // Connect gives this item no handler; choosing it merely closes the menu.
  Cancel = add("Cancel", tr("Cancel"));
}

void TFxManagerPage::PopUpPopFx(EffectKind kind, QPoint global_position) {
  // Must be set before popup(), because aboutToShow is emitted during that call and its handler
  // already reads the kind. popup() returns without waiting for a choice, so the item handlers
  // also depend on the stored value later.
  popup_kind_ = kind;
  PopFx->popup(global_position);
}

// The lambdas keep a reference to the controller, so it must live as long as these widgets can
// emit signals. Call this once: a second call would connect everything again and run each handler
// twice per event.
void TFxManagerPage::Connect(FxManagerController& controller) {
  FxManagerController& fx = controller;
  // activated comes only from a user's choice, even of the entry already selected, and not from
  // setCurrentIndex. The controller can therefore select entries without re-entering its own
  // change handlers.
  connect(CstReverb, &QComboBox::activated, this, [&fx] { fx.CstReverbChange(); });
  connect(cstChorus, &QComboBox::activated, this, [&fx] { fx.cstChorusChange(); });
  for (const EffectKind kind : {EffectKind::Reverb, EffectKind::Chorus}) {
    QComboBox* box = VariationBox(kind);
    // The signal gives the position in the box's own coordinates, while the menu needs screen
    // coordinates.
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box, kind](QPoint where) { PopUpPopFx(kind, box->mapToGlobal(where)); });
  }
  // Runs before the menu becomes visible, while EnableCustomItems can still affect what the user
  // sees.
  connect(PopFx, &QMenu::aboutToShow, this, [this, &fx] { fx.PopFxPopup(popup_kind_); });
  connect(fxsave, &QAction::triggered, this, [this, &fx] { fx.fxsaveClick(popup_kind_); });
  connect(fxRename, &QAction::triggered, this, [this, &fx] { fx.fxRenameClick(popup_kind_); });
  connect(fxDelete, &QAction::triggered, this, [this, &fx] { fx.fxDeleteClick(popup_kind_); });
  connect(fxsysex, &QAction::triggered, this, [this, &fx] { fx.fxsysexClick(popup_kind_); });
  connect(fxSyxSend, &QAction::triggered, this, [this, &fx] { fx.fxSyxSendClick(popup_kind_); });

  connect(RList, &controls::TcheckList::OnClick, this, [&fx] { fx.RListChange(); });
  connect(SpinRVal, &controls::TSpinEd::OnValueChange, this, [&fx] { fx.SpinRValExit(); });
  connect(SlideRVal, &controls::TNewSlider::OnValueChange, this, [&fx] { fx.SlideRValValueChange(); });
  connect(SlideRVal, &controls::TNewSlider::OnSlideEnd, this, [&fx] { fx.SlideRValSlideEnd(); });
  connect(RTest, &QPushButton::clicked, this, [&fx] { fx.RTestClick(); });
  connect(BTestChorus, &QPushButton::clicked, this, [&fx] { fx.BTestChorusClick(); });
  connect(EfxReset, &QToolButton::clicked, this, [&fx] { fx.EfxResetClick(); });
  connect(RImport, &QPushButton::clicked, this, [&fx] { fx.RImportClick(); });
}

// ---- FxManagerView ------------------------------------------------------------------

void TFxManagerPage::SetVariations(EffectKind kind, const std::vector<std::string>& entries) {
  // After clear() the first entry added becomes current by itself, so a caller wanting another
  // selection sets it afterwards. The blocker keeps these intermediate changes from reaching
  // listeners.
  QComboBox* box = VariationBox(kind);
  const QSignalBlocker blocked(box);
  box->clear();
  for (const std::string& entry : entries) box->addItem(FromCp1252(entry));
}

// Entries come back in list order, so a position here matches VariationIndex.
std::vector<std::string> TFxManagerPage::Variations(EffectKind kind) const {
  const QComboBox* box = VariationBox(kind);
  std::vector<std::string> entries;
  for (int i = 0; i < box->count(); ++i) entries.push_back(ToCp1252(box->itemText(i)));
  return entries;
}

void TFxManagerPage::AddVariation(EffectKind kind, std::string_view entry) {
  QComboBox* box = VariationBox(kind);
  const QSignalBlocker blocked(box);
  box->addItem(FromCp1252(entry));
}

void TFxManagerPage::SetVariationText(EffectKind kind, int index, std::string_view entry) {
  QComboBox* box = VariationBox(kind);
  // An index outside the list is ignored; a valid one changes only the text, leaving order and
  // selection alone.
  if (index >= 0 && index < box->count()) box->setItemText(index, FromCp1252(entry));
}

void TFxManagerPage::RemoveVariation(EffectKind kind, int index) {
  QComboBox* box = VariationBox(kind);
  // Removing the current entry makes Qt move the selection, which happens silently here; callers
  // should not assume the old index still holds.
  const QSignalBlocker blocked(box);
  if (index >= 0 && index < box->count()) box->removeItem(index);
}

int TFxManagerPage::VariationIndex(EffectKind kind) const { return VariationBox(kind)->currentIndex(); }

void TFxManagerPage::SetVariationIndex(EffectKind kind, int index) {
  QComboBox* box = VariationBox(kind);
  const QSignalBlocker blocked(box);
  // Anything out of range clears the selection: with eight entries, index 8 becomes -1.
  // VariationIndex then returns -1, which the controller's CustomSelected does not count as a
  // custom variation.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void TFxManagerPage::SetRows(const std::vector<std::string>& rows) {
  RList->ClearRows();
  for (const std::string& row : rows) RList->AddRow(FromCp1252(row));
}

std::vector<std::string> TFxManagerPage::Rows() const {
  std::vector<std::string> rows;
  for (int i = 0; i < RList->RowCount(); ++i) rows.push_back(ToCp1252(RList->Row(i)));
  return rows;
}

void TFxManagerPage::SetRow(int index, std::string_view row) { RList->SetRow(index, FromCp1252(row)); }
int TFxManagerPage::SelectedRow() const { return RList->ItemIndex(); }
void TFxManagerPage::SelectRow(int index) { RList->SetItemIndex(index); }
void TFxManagerPage::SetParameterCaption(std::string_view caption) { Parameter->setTitle(FromCp1252(caption)); }
// SpinRVal is built with four digits and a top of 65535, so narrowing to int loses nothing.
int TFxManagerPage::SpinRValValue() const { return int(SpinRVal->Value()); }
void TFxManagerPage::ShowSpinRVal(int value) { SpinRVal->ShowValue(value); }
int TFxManagerPage::SlideRValValue() const { return SlideRVal->Value(); }
void TFxManagerPage::ShowSlideRVal(int value) { SlideRVal->ShowValue(value); }

std::uint32_t TFxManagerPage::ChorusEditor(int index) const {
  if (index < 0 || index >= kChorusEditorCount) return 0;
  // The unsigned type keeps all 32 bits of an eight-digit editor; an index without an editor reads
  // as 0.
  return std::uint32_t(ChorusSpin(index)->Value());
}

void TFxManagerPage::ShowChorusEditor(int index, std::uint32_t value) {
  // Widening from unsigned keeps large values positive: FFFFFFFF is shown as 4294967295, not as
  // -1.
  if (index >= 0 && index < kChorusEditorCount) ChorusSpin(index)->ShowValue(qint64(value));
}

void TFxManagerPage::FocusRTest() { RTest->setFocus(Qt::OtherFocusReason); }
void TFxManagerPage::FocusBTestChorus() { BTestChorus->setFocus(Qt::OtherFocusReason); }

// The menu serves both lists and the state stays until the next call, so it has to be set again
// for the list the menu opens over.
void TFxManagerPage::EnableCustomItems(bool enabled) {
  fxRename->setEnabled(enabled);
  fxDelete->setEnabled(enabled);
}

}  // namespace vantel::fx_manager
