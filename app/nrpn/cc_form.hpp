#pragma once

// TCCForm's decisions, the window that edits the CC-to-NRPN table. The Qt
// window shows this object's state after each of its controls' events.
//
// CList is sorted and holds one line per controller: the stored keys are
// named by the controller, so two lines for one controller could not both
// be kept. Adding for a controller that has a line replaces that line, and
// the button then reads "Change". Only a new controller is refused once
// the list holds 27 lines.

#include <string>
#include <string_view>
#include <vector>

#include "app/nrpn/cc_table.hpp"
#include "app/nrpn/nrpn_ports.hpp"

namespace vantel::nrpn {

class CcForm {
 public:
  static constexpr std::string_view kCaption = "CC to NRPN Conversion Table";
  static constexpr std::string_view kAddCaption = "Add";
  static constexpr std::string_view kChangeCaption = "Change";
  static constexpr std::string_view kClearAllQuestion = "Are you sure you want to clear all the conversions?";
  static constexpr int kInitialNrpn = 21;

  // FormCreate: CbNRPN on "21: Initial Filter", SCC 1, the table's entries
  // as lines (the first entry of a controller only). `dialogs` asks the
  // clear-all question and outlives the form.
  CcForm(const CcTable& table, NrpnDialogs& dialogs);

  // FormShow: the first line selected and checked, when there is one.
  void FormShow();

  // -- What the window shows --
  std::vector<std::string> Lines() const;  // CList, each "CCC  NN: name"
  int Selected() const { return selected_; }  // -1: none
  int Scc() const { return scc_; }
  int NrpnIndex() const { return nrpn_; }  // CbNRPN's line
  std::string_view AddCaption() const { return change_ ? kChangeCaption : kAddCaption; }
  bool AddEnabled() const;

  // -- The controls' events --
  void CListClick(int line);
  void SCCValueChange(int value);
  void CbNRPNChange(int index);
  void BAddClick();
  void bDelClick();
  void BDelAllClick();

  // The lines in list order, as the table OK stores.
  CcTable Table() const { return CcTable(lines_); }

  // One line of CList.
  static std::string LineOf(const CcEntry& entry);

 private:
  // The line check: "Change" when SCC's controller has a line; CbNRPN takes
  // the selected line's NRPN when that line is SCC's.
  void LineCheck();
  int LineOfController(int controller) const;

  NrpnDialogs& dialogs_;
  std::vector<CcEntry> lines_;  // sorted by controller
  int selected_ = -1;
  int scc_ = kMinController;
  int nrpn_ = kInitialNrpn;
  bool change_ = false;
};

}  // namespace vantel::nrpn
