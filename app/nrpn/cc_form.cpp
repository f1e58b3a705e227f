/*
 * Edits a working copy of the conversion lines together with the selection, controller and NRPN
 * shown beside it. Handlers that change the lines, the selection or the controller finish with
 * LineCheck, which brings the button's caption and the NRPN choice back in step with them.
 */
#include "app/nrpn/cc_form.hpp"

#include <algorithm>

#include "app/nrpn/nrpn_rules.hpp"

namespace vantel::nrpn {

CcForm::CcForm(const CcTable& table, NrpnDialogs& dialogs) : dialogs_(dialogs) {
  for (const CcEntry& entry : table.Entries()) {
    if (LineOfController(entry.controller) < 0) lines_.push_back(entry);
  }
  std::ranges::stable_sort(lines_, {}, &CcEntry::controller);
  LineCheck();
}

void CcForm::FormShow() {
  if (lines_.empty()) return;
  selected_ = 0;
  LineCheck();
}

std::string CcForm::LineOf(const CcEntry& entry) {
  // The key without its two-letter prefix: controller 7 gives "007", two spaces and the
  // parameter's name.
  std::string line = CcKey(entry.controller).substr(2) + "  ";
  if (IsParameter(entry.nrpn)) line += ParameterOf(entry.nrpn).name;
  return line;
}

std::vector<std::string> CcForm::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(lines_.size());
  for (const CcEntry& entry : lines_) lines.push_back(LineOf(entry));
  return lines;
}

bool CcForm::AddEnabled() const { return lines_.size() < kMaxConversions || LineOfController(scc_) >= 0; }

void CcForm::CListClick(int line) {
  selected_ = line >= 0 && line < int(lines_.size()) ? line : -1;
  LineCheck();
}

void CcForm::SCCValueChange(int value) {
  scc_ = std::clamp(value, kMinController, kMaxController);
  LineCheck();
}

void CcForm::CbNRPNChange(int index) {
  // No LineCheck here: with the selected line on the same controller it would put the line's old
  // NRPN back over the new choice.
  if (IsParameter(index)) nrpn_ = index;
}

void CcForm::BAddClick() {
  if (!AddEnabled()) return;
  // Erasing the old line first keeps one line per controller and lets a replacement through when
  // the list is full.
  if (const int existing = LineOfController(scc_); existing >= 0) lines_.erase(lines_.begin() + existing);
  const CcEntry entry{scc_, nrpn_};
  const auto at = std::ranges::upper_bound(lines_, entry.controller, {}, &CcEntry::controller);
  const auto added = lines_.insert(at, entry);
  selected_ = int(added - lines_.begin());
  LineCheck();
}

void CcForm::bDelClick() {
  if (selected_ < 0 || selected_ >= int(lines_.size())) return;
  lines_.erase(lines_.begin() + selected_);
  // The selection moves to the following line, or up when the last one went: of 3 lines, deleting
  // index 2 selects 1; deleting the only line gives -1.
  selected_ = std::min(selected_, int(lines_.size()) - 1);
  LineCheck();
}

void CcForm::BDelAllClick() {
  if (dialogs_.AskKeepingCapture(kClearAllQuestion, dialogs::MessageKind::Confirmation,
                                 dialogs::Buttons::YesNoCancel) != dialogs::Answer::Yes) {
    return;
  }
  lines_.clear();
  selected_ = -1;
  LineCheck();
}

void CcForm::LineCheck() {
  change_ = LineOfController(scc_) >= 0;
  // Only the lower bound is tested, so callers must have set selected_ to -1 or a valid index
  // before coming here.
  if (selected_ >= 0 && lines_[std::size_t(selected_)].controller == scc_) {
    nrpn_ = lines_[std::size_t(selected_)].nrpn;
  }
}

int CcForm::LineOfController(int controller) const {
  const auto found = std::ranges::find(lines_, controller, &CcEntry::controller);
  return found == lines_.end() ? -1 : int(found - lines_.begin());
}

}  // namespace vantel::nrpn
