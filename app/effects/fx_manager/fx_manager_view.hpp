#pragma once

// What the FX Manager page's logic needs of its controls (the page widget
// TFxManagerPage in the program, a recording view in tests). Texts are
// Windows-1252 bytes.
//
// Every setter only shows: no control's handler runs from here. Where the
// logic wants a control set "with its handler", it sets the control and
// runs the handler itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/effects/fx_manager/fx_manager_rules.hpp"

namespace vantel::fx_manager {

// ChParm1..ChParm5: chorus words 0..2 (0..65535), doublewords 0 and 1.
inline constexpr int kChorusEditorCount = 5;

class FxManagerView {
 public:
  virtual ~FxManagerView() = default;

  // CstReverb and cstChorus, the variation lists.
  virtual void SetVariations(EffectKind kind, const std::vector<std::string>& entries) = 0;
  virtual std::vector<std::string> Variations(EffectKind kind) const = 0;
  virtual void AddVariation(EffectKind kind, std::string_view entry) = 0;
  virtual void SetVariationText(EffectKind kind, int index, std::string_view entry) = 0;
  virtual void RemoveVariation(EffectKind kind, int index) = 0;
  virtual int VariationIndex(EffectKind kind) const = 0;  // -1: none
  virtual void SetVariationIndex(EffectKind kind, int index) = 0;

  // RList, one row per reverb parameter, and its selected row.
  virtual void SetRows(const std::vector<std::string>& rows) = 0;
  virtual std::vector<std::string> Rows() const = 0;
  virtual void SetRow(int index, std::string_view row) = 0;
  virtual int SelectedRow() const = 0;  // -1: none
  virtual void SelectRow(int index) = 0;

  // The group box "Parameter" and the selected parameter's editors.
  virtual void SetParameterCaption(std::string_view caption) = 0;
  virtual int SpinRValValue() const = 0;
  virtual void ShowSpinRVal(int value) = 0;
  virtual int SlideRValValue() const = 0;
  virtual void ShowSlideRVal(int value) = 0;

  // ChParm1..ChParm5 by index 0..4.
  virtual std::uint32_t ChorusEditor(int index) const = 0;
  virtual void ShowChorusEditor(int index, std::uint32_t value) = 0;

  // Moves the focus to "Test Reverb" / "Test Chorus".
  virtual void FocusRTest() = 0;
  virtual void FocusBTestChorus() = 0;

  // PopFx: "Rename variation" and "Delete variation" enabled or not.
  virtual void EnableCustomItems(bool enabled) = 0;
};

}  // namespace vantel::fx_manager
