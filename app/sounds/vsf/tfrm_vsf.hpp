#pragma once

// TfrmVSF, the Virtual SoundFont window, thin over VsfEditor: it builds the
// controls with their names, shows what the editor holds (VsfView) and
// hands every control event to the editor. Created at start-up and kept
// until the program ends; hiding it keeps the list.

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "app/controls/spin_ed.hpp"
#include "app/sounds/vsf/vsf_editor.hpp"

namespace vantel::sounds {

class TfrmVSF final : public QWidget, public VsfView {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 12;

  // FormCreate: the window attaches itself to `editor` (which must outlive
  // it) and takes its stored position. FormDestroy (the destructor) stores
  // the position and detaches.
  explicit TfrmVSF(VsfEditor& editor, QWidget* parent = nullptr);
  ~TfrmVSF() override;

  // VsfView.
  void ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected, int item_index) override;
  void ShowFileLabel(std::string_view name) override;
  void ShowIndexes(int bank, int instrument) override;
  void ShowWindow() override;
  void SetBusyCursor(bool busy) override;

  // Opens VSFPop at a point of LVBank (VSFPopPopup first).
  void PopupMenu(const QPoint& at_list);
  // VSFPopPopup: the menu items enabled as the editor says.
  void VSFPopPopup();

  QLabel* VSFLabel;
  QLabel* Label1;
  QListWidget* LVBank;
  QToolButton* bvOpen;
  QToolButton* bvSave;
  QToolButton* bvTest;
  QLabel* BankHeading;
  controls::TSpinEd* edBank;
  QToolButton* wrBank;
  QLabel* InstrHeading;
  controls::TSpinEd* edInstr;
  QToolButton* wrInst;
  QMenu* VSFPop;
  QAction* vsfSave;
  QAction* vsfSaveAs;
  QAction* vsfNew;
  QAction* vsfOpen;
  QAction* vsfDelete;
  QAction* vsfComment;
  QAction* vsfSort;
  QAction* VSFUp;
  QAction* VSFLo;
  QAction* vsfCancel;

 private:
  void Build();
  void BuildMenu();
  void ConnectControls();
  // The user's selection to the editor.
  void TakeSelection();

  VsfEditor& editor_;
  int busy_depth_ = 0;
};

}  // namespace vantel::sounds
