#pragma once
// One pop-up menu shared by several lists, each list bringing its own
// behaviour (its target): a right-click on a list opens the menu for that
// list, and the menu's items then act on the target of the list that opened
// it. The menu owns one of these; it decides itself which items it enables.

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace vantel::controls {

template <typename Target>
class ListMenuTargets {
 public:
  // `list` opens `menu` on a right-click through `open(list, where)`, where
  // is the click's screen point. Attaching a list again replaces its target
  // (one opening per right-click still). The target must outlive the list's
  // use of the menu.
  template <typename Open>
  void Attach(QMenu* menu, QWidget* list, Target& target, Open open) {
    std::erase_if(lists_, [list](const auto& entry) { return entry.first == nullptr || entry.first == list; });
    lists_.emplace_back(list, &target);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::disconnect(list, &QWidget::customContextMenuRequested, menu, nullptr);
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [list, open](const QPoint& at) { open(list, list->mapToGlobal(at)); });
  }

  // The target of an attached list; null for any other.
  Target* TargetOf(const QWidget* list) const {
    for (const auto& [attached, target] : lists_) {
      if (attached != nullptr && attached == list) return target;
    }
    return nullptr;
  }

  // The menu opens for `list`: it becomes the opener; its target, or null
  // (and nothing changes) for a list never attached.
  Target* OpenFor(QWidget* list) {
    Target* target = TargetOf(list);
    if (target != nullptr) opener_ = list;
    return target;
  }
  // The list that opened the menu last; null before the first opening.
  QWidget* Opener() const { return opener_; }

  // An item's handler on the opener's target.
  void Act(void (Target::*handler)()) {
    if (Target* target = TargetOf(opener_)) (target->*handler)();
  }

 private:
  std::vector<std::pair<QPointer<QWidget>, Target*>> lists_;
  QPointer<QWidget> opener_;
};

}  // namespace vantel::controls
