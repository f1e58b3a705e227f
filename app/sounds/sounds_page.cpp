/*
 * Builds the Sounds page out of Qt widgets and stands between them and the controller. The
 * constructor creates the controls, so Connect can run only afterwards; it wires user events to
 * SoundsController calls. The controller answers through the SoundsView overrides, which read the
 * current selection or write texts, selections and enabled states back into the same widgets.
 * Texts handed in for display are converted from code page 1252 to Qt strings on the way. What may
 * be clicked is decided outside and merely applied here.
 */
#include "app/sounds/sounds_page.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>

#include "app/controls/wait_cursor.hpp"
#include "app/controls/widget_text.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::sounds {

namespace {

using controls::FromCp1252;
using controls::Named;

// The caption is shown as text and the hint only as a tooltip. The parent owns the button, so
// callers keep the plain pointer without deleting it.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

// The hourglass over the whole application, as long as the object lives.
class OverrideCursor final : public BusyCursor {
  // Its lifetime is the whole effect: the wait cursor starts with this object and ends when the
  // object is destroyed.
  controls::WaitCursor cursor_;
};

// The "Load as Synth.." items and their tags: the emulation each replaces.
struct SynthItem {
  const char* name;
  const char* caption;
  // Zero-based, although the captions count from 1: choosing "3: MT32" passes 2 to LS_USERClick.
  int tag;
};
// The order matters as well as the tags: BuildMenu assigns LS_GM to LS_USER by position, so a
// reordered row would put an action behind the wrong member.
constexpr std::array<SynthItem, kEmulationCount> kSynthItems{{
    {"LS_GM", "1: GM", 0},
    {"LS_GS", "2: GS", 1},
    {"LS_MT32", "3: MT32", 2},
    {"LS_USER", "4: User", 3},
}};

}  // namespace

TSoundsPage::TSoundsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelSounds"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(10);
  page->addWidget(BuildBankGroup());
  // The stretch factor of 1 gives this group the spare height, so the file lists grow with the
  // window while the bank group keeps its size.
  page->addWidget(BuildFileGroup(), 1);
  PlayerArea = Named(new QWidget(this), "PlayerArea");
  // The empty layout lets another page add its controls later; its zero margins keep them flush
  // with the groups above.
  PlayerArea->setLayout(new QVBoxLayout);
  PlayerArea->layout()->setContentsMargins(0, 0, 0, 0);
  page->addWidget(PlayerArea);
  BuildMenu();
}

QWidget* TSoundsPage::BuildBankGroup() {
  auto* group = Named(new QGroupBox(tr("Sound banks"), this), "GBanks");
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(8);

  auto* synth_label = new QLabel(tr("Synth:"), group);
  SelectSyn = Named(new QComboBox(group), "SelectSyn");
  SelectSyn->setToolTip(tr("current Synth Emulation"));
  SelectSyn->setMinimumContentsLength(16);
  // With this policy the width follows the 16 characters set above and not the longest item, so a
  // long bank name cannot widen the page.
  SelectSyn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  synth_label->setBuddy(SelectSyn);
  LSynth = Named(new QLabel(tr("from "), group), "LSynth");
  LSynth->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(synth_label, 0, 0);
  grid->addWidget(SelectSyn, 0, 1);
  grid->addWidget(LSynth, 0, 2, 1, 3);

  auto* bank_label = new QLabel(tr("User bank:"), group);
  SpinBank = Named(new controls::TSpinEd(group), "SpinBank");
  SpinBank->SetRange(kFirstUserBank, kLastUserBank);
  // Runs before Connect, so setting the first value cannot reach the controller.
  SpinBank->ShowValue(kFirstUserBank);
  bank_label->setBuddy(SpinBank);
  LSBKFile = Named(new QLabel(group), "LSBKFile");
  // Works on a copy of the label's font, so only the weight differs from the inherited one.
  QFont bold = LSBKFile->font();
  bold.setBold(true);
  LSBKFile->setFont(bold);
  BSBKClear = Named(new QPushButton(tr("Clear"), group), "BSBKClear");
  grid->addWidget(bank_label, 1, 0);
  grid->addWidget(SpinBank, 1, 1, Qt::AlignLeft);
  grid->addWidget(LSBKFile, 1, 2);
  grid->addWidget(BSBKClear, 1, 4);

  LSBKdescr = Named(new QLabel(group), "LSBKdescr");
  LNrInstr = Named(new QLabel(group), "LNrInstr");
  grid->addWidget(LSBKdescr, 2, 2, 1, 2);
  grid->addWidget(LNrInstr, 3, 2, 1, 2);
  // Column 3 takes the spare width, which pushes the Clear button in column 4 to the right edge.
  grid->setColumnStretch(3, 1);
  return group;
}

QWidget* TSoundsPage::BuildFileGroup() {
  auto* group = Named(new QGroupBox(tr("Files"), this), "GFiles");
  auto* layout = new QGridLayout(group);
  browser_ = new browser::TFileBrowser(group);
  // These three controls are made by the browser; the page only names them and places them in its
  // own grid, so their contents stay the browser's business.
  SbkDrive = Named(browser_->DriveBox(), "SbkDrive");
  SBKDirBox = Named(browser_->DirectoryList(), "SBKDirBox");
  SBKFileBox = Named(browser_->FileList(), "SBKFileBox");
  SBKFileBox->setToolTip(tr("Dbl-click to load in the current bank, right-click for all options"));
  LFolder = Named(new QLabel(group), "LFolder");
  LFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(browser_, &browser::TFileBrowser::FolderChanged, this, &TSoundsPage::ShowFolder);
  // The signal reports later changes only, so the label is filled once by hand for the folder the
  // browser starts in.
  ShowFolder();
  layout->addWidget(LFolder, 0, 0, 1, 2);
  layout->addWidget(SbkDrive, 1, 0);
  layout->addWidget(SBKDirBox, 2, 0);
  // Spans rows 1 and 2, standing beside both the drive box and the folder list.
  layout->addWidget(SBKFileBox, 1, 1, 2, 1);
  layout->setRowStretch(2, 1);
  layout->setColumnStretch(0, 2);
  layout->setColumnStretch(1, 3);

  auto* buttons = new QHBoxLayout;
  sbInfo = SpeedButton(group, "sbInfo", tr("Info"), tr("Info/Presets"));
  sbEdit = SpeedButton(group, "sbEdit", tr("Edit"), tr("Edit"));
  sbSyx = SpeedButton(group, "sbSyx", tr("Syx"), tr("Save .syx file"));
  sbPlay = SpeedButton(group, "sbPlay", tr("Play"), tr("Play .wav file"));
  SbMore = SpeedButton(group, "SbMore", tr("More.."), tr("All options for current file"));
  for (QToolButton* button : {sbInfo, sbEdit, sbSyx, sbPlay}) {
    // Disabled until ShowButtonRules says otherwise. SbMore is left out of the loop because no
    // button rule covers it, so it stays usable from the start.
    button->setEnabled(false);
    buttons->addWidget(button);
  }
  buttons->addWidget(SbMore);
  buttons->addStretch(1);
  bVSF = Named(new QPushButton(tr("VSF window.."), group), "bVSF");
  SpeedButton4 = Named(new QPushButton(tr("Script editor.."), group), "SpeedButton4");
  buttons->addWidget(bVSF);
  buttons->addWidget(SpeedButton4);
  layout->addLayout(buttons, 3, 0, 1, 2);
  return group;
}

void TSoundsPage::BuildMenu() {
  SBKPopup = Named(new QMenu(this), "SBKPopup");
  sbkInfo = Named(SBKPopup->addAction(tr("&Presets..")), "sbkInfo");
  SBKPopup->addSeparator();
  sbkLoad = Named(SBKPopup->addAction(tr("&Load in current bank   Dbl-click")), "sbkLoad");
  sbkSynthMenu = Named(new QMenu(tr("Load as Synth.."), SBKPopup), "sbkSynthMenu");
  // addMenu returns the action that stands for the submenu in its parent; disabling that one
  // action closes off all the synth items together.
  sbkSynth = SBKPopup->addMenu(sbkSynthMenu);
  sbkSynth->setObjectName(QStringLiteral("sbkSynth"));
  std::array<QAction*, kEmulationCount> items{};
  for (std::size_t i = 0; i < kSynthItems.size(); ++i) {
    items[i] = Named(sbkSynthMenu->addAction(tr(kSynthItems[i].caption)), kSynthItems[i].name);
    // The tag travels in the action's data, where Connect's handler reads it back when the item is
    // triggered.
    items[i]->setData(kSynthItems[i].tag);
  }
  LS_GM = items[0];
  LS_GS = items[1];
  LS_MT32 = items[2];
  LS_USER = items[3];
  // Carries no tag, since it has a handler of its own that takes no emulation number.
  Currentselection1 = Named(sbkSynthMenu->addAction(tr("Current emulation")), "Currentselection1");
  SBKPopup->addSeparator();
  Sysx = Named(SBKPopup->addAction(tr("Save SysEx file..")), "Sysx");
  SyxSend = Named(SBKPopup->addAction(tr("Send SysEx")), "SyxSend");
  SBKPopup->addSeparator();
  sbkEdit = Named(SBKPopup->addAction(tr("&Edit")), "sbkEdit");
  sbkWav = Named(SBKPopup->addAction(tr("MCI play &WAV")), "sbkWav");
  sbkDel = Named(SBKPopup->addAction(tr("Delete file!")), "sbkDel");
  SBKPopup->addSeparator();
  // Needs no handler: triggering any item closes the menu, which is all this one is for.
  Cancel1 = Named(SBKPopup->addAction(tr("Cancel")), "Cancel1");
}

// Call it once, after construction: a second call would add a second set of connections and run
// each handler twice per event. Passing the page as context ends the connections when the page is
// destroyed.
void TSoundsPage::Connect(SoundsController& controller) {
  SoundsController& sounds = controller;
  // activated fires only when the user picks an item, even the current one again, so
  // SetSelectSynIndex does not come back here as a user's choice.
  connect(SelectSyn, &QComboBox::activated, this, [&sounds] { sounds.SelectSynChange(); });
  connect(SpinBank, &controls::TSpinEd::OnValueChange, this, [&sounds] { sounds.SBanknoUpClick(); });
  connect(BSBKClear, &QPushButton::clicked, this, [&sounds] { sounds.BSBKClearClick(); });

  connect(browser_, &browser::TFileBrowser::FileClicked, this, [&sounds] { sounds.SBKFileBoxClick(); });
  connect(browser_, &browser::TFileBrowser::FileDoubleClicked, this, [&sounds] { sounds.SBKFileBoxDblClick(); });
  connect(browser_, &browser::TFileBrowser::FileMenuRequested, this,
          [this](QPoint where) { SBKPopup->popup(where); });
  // aboutToShow comes before the menu is drawn, whether a right-click or PopUpSBKPopup opened it,
  // so both ways pass through the controller first.
  connect(SBKPopup, &QMenu::aboutToShow, this, [&sounds] { sounds.SBKPopupPopup(); });
  connect(browser_, &browser::TFileBrowser::DriveNotReady, this,
          [&sounds](char letter) { sounds.SbkDriveNotReady(letter); });

  connect(sbkInfo, &QAction::triggered, this, [&sounds] { sounds.sbkInfoClick(); });
  connect(sbkLoad, &QAction::triggered, this, [&sounds] { sounds.SBKFileBoxDblClick(); });
  for (QAction* item : {LS_GM, LS_GS, LS_MT32, LS_USER}) {
    // The item is captured by value because the loop variable is gone by the time the action
    // fires.
    connect(item, &QAction::triggered, this, [&sounds, item] { sounds.LS_USERClick(item->data().toInt()); });
  }
  connect(Currentselection1, &QAction::triggered, this, [&sounds] { sounds.sbkSynthClick(); });
  connect(Sysx, &QAction::triggered, this, [&sounds] { sounds.SBKSysExClick(); });
  connect(SyxSend, &QAction::triggered, this, [&sounds] { sounds.SyxSendClick(); });
  connect(sbkEdit, &QAction::triggered, this, [&sounds] { sounds.sbkEditClick(); });
  connect(sbkWav, &QAction::triggered, this, [&sounds] { sounds.sbkWavClick(); });
  connect(sbkDel, &QAction::triggered, this, [&sounds] { sounds.sbkDelClick(); });

  connect(sbInfo, &QToolButton::clicked, this, [&sounds] { sounds.sbkInfoClick(); });
  connect(sbEdit, &QToolButton::clicked, this, [&sounds] { sounds.sbkEditClick(); });
  connect(sbSyx, &QToolButton::clicked, this, [&sounds] { sounds.SBKSysExClick(); });
  connect(sbPlay, &QToolButton::clicked, this, [&sounds] { sounds.sbkWavClick(); });
  connect(SbMore, &QToolButton::clicked, this, [&sounds] { sounds.SbMoreClick(); });
  connect(bVSF, &QPushButton::clicked, this, [&sounds] { sounds.bVSFClick(); });
  connect(SpeedButton4, &QPushButton::clicked, this, [&sounds] { sounds.SpeedButton4Click(); });
}

// ---- SoundsView ------------------------------------------------------------------

void TSoundsPage::SetSelectSynItems(const std::vector<std::string>& items) {
  // Clearing and refilling moves the current index, to -1 and then to the first item added;
  // blocking hides these steps from listeners. A caller wanting another selection must set it
  // after the refill.
  const QSignalBlocker blocked(SelectSyn);
  SelectSyn->clear();
  for (const std::string& item : items) SelectSyn->addItem(FromCp1252(item));
}

void TSoundsPage::SetSelectSynItemText(int index, std::string_view text) {
  // An index outside the list is ignored, so no item is added or changed.
  if (index >= 0 && index < SelectSyn->count()) SelectSyn->setItemText(index, FromCp1252(text));
}

int TSoundsPage::SelectSynIndex() const { return SelectSyn->currentIndex(); }

void TSoundsPage::SetSelectSynIndex(int index) {
  const QSignalBlocker blocked(SelectSyn);
  // Any index outside the list clears the selection: with four items, 3 selects the last, while 4
  // or a negative number gives -1.
  SelectSyn->setCurrentIndex(index >= 0 && index < SelectSyn->count() ? index : -1);
}

void TSoundsPage::SetLSynth(std::string_view text) { LSynth->setText(FromCp1252(text)); }
int TSoundsPage::SpinBankValue() const { return int(SpinBank->Value()); }
void TSoundsPage::SetSpinBank(int bank) { SpinBank->ShowValue(bank); }
void TSoundsPage::SetLSBKFile(std::string_view text) { LSBKFile->setText(FromCp1252(text)); }
void TSoundsPage::SetLSBKdescr(std::string_view text) { LSBKdescr->setText(FromCp1252(text)); }
void TSoundsPage::SetLNrInstr(std::string_view text) { LNrInstr->setText(FromCp1252(text)); }

void TSoundsPage::SetFileMask(std::string_view mask) { browser_->SetMask(std::string(mask)); }
bool TSoundsPage::SetFolder(std::string_view dos_folder) {
  const bool changed = browser_->SetFolder(dos_folder);
  // Runs whatever the browser answered, so the label shows the folder it is really in and not the
  // one asked for.
  ShowFolder();
  return changed;
}

void TSoundsPage::ShowFolder() { LFolder->setText(FromCp1252(browser_->Folder())); }
std::string TSoundsPage::Folder() const { return browser_->Folder(); }
std::string TSoundsPage::SelectedPath() const { return browser_->SelectedPath(); }
void TSoundsPage::ReloadFiles() { browser_->Reload(); }

// Sets the caption of sbkInfo along with the enabled states, as that item's wording depends on the
// rules. The entry for sbkSynth governs its whole submenu.
void TSoundsPage::ShowMenuRules(const MenuRules& rules) {
  sbkInfo->setText(FromCp1252(rules.info_caption));
  sbkInfo->setEnabled(rules.info);
  sbkLoad->setEnabled(rules.load);
  sbkSynth->setEnabled(rules.synth);
  Sysx->setEnabled(rules.sysex);
  SyxSend->setEnabled(rules.send_sysex);
  sbkEdit->setEnabled(rules.edit);
  sbkWav->setEnabled(rules.wave);
  sbkDel->setEnabled(rules.remove);
}

// Takes rules separate from the menu's, so a button and the menu item sharing its handler change
// only when each is given its own set.
void TSoundsPage::ShowButtonRules(const ButtonRules& rules) {
  sbInfo->setEnabled(rules.info);
  sbEdit->setEnabled(rules.edit);
  sbSyx->setEnabled(rules.sysex);
  sbPlay->setEnabled(rules.play);
}

ScreenPoint TSoundsPage::MainWindowOrigin() const {
  // The frame's corner includes the title bar and is in screen coordinates, as popup expects. With
  // the window at (100, 50), kMoreMenuOffset leads to (430, 130).
  const QPoint origin = window()->frameGeometry().topLeft();
  return {origin.x(), origin.y()};
}

// popup returns at once without waiting for a choice; the choice arrives later through the
// triggered connections.
void TSoundsPage::PopUpSBKPopup(ScreenPoint where) { SBKPopup->popup(QPoint(where.x, where.y)); }

// The caller must hold the result for as long as the work lasts; dropping it at once would end the
// wait cursor immediately.
std::unique_ptr<BusyCursor> TSoundsPage::ShowBusyCursor() { return std::make_unique<OverrideCursor>(); }

}  // namespace vantel::sounds
