#pragma once

// MixerMenu, the pop-up menu of saved settings shared by the Mixer page's
// cmbMixer and the NRPN page's CNRPNS. Each list is attached with its own
// behaviour (a PresetMenuTarget); a right-click on the list opens the menu
// for it, and the items then act for the list that opened it.

#include <QAction>
#include <QMenu>

#include "app/controls/list_menu_targets.hpp"
#include "app/effects/mixer/preset_menu.hpp"

namespace vantel::mixer {

class TMixerMenu final : public QMenu {
  Q_OBJECT

 public:
  explicit TMixerMenu(QWidget* parent = nullptr);

  // The list opens this menu on a right-click, with `target`'s behaviour.
  // The target must outlive the list's use of the menu.
  void Attach(QWidget* list, PresetMenuTarget& target);
  // Opens the menu for an attached list at a screen point: the list's
  // target decides which items are enabled. False for a list never
  // attached.
  bool PopupFor(QWidget* list, const QPoint& where);
  // The list that opened the menu last; null before the first opening.
  QWidget* Opener() const { return lists_.Opener(); }

  QAction* SaveNew;
  QAction* Rename;
  QAction* Sysex;
  QAction* Delete;
  QAction* Close;

 private:
  controls::ListMenuTargets<PresetMenuTarget> lists_;
};

}  // namespace vantel::mixer
