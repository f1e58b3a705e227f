#pragma once

// A saved-settings list (cmbESaved, CmbCSaved) shown by a drop-down list:
// the SavedSettingsView a page hands its SavedSettings. Only shows: no
// handler of the list runs from here (the pages connect to `activated`).

#include <QComboBox>
#include <QPointer>

#include "app/fxpages/shared/saved_settings.hpp"

namespace vantel::fxpages {

class ComboSavedList final : public SavedSettingsView {
 public:
  // The list must outlive this object's use.
  explicit ComboSavedList(QComboBox& list) : list_(&list) {}

  std::vector<std::string> SavedNames() const override;
  void SetSavedNames(const std::vector<std::string>& names) override;
  int SavedIndex() const override;
  void SetSavedIndex(int index) override;
  void AddSaved(std::string_view name) override;
  void SetSavedText(int index, std::string_view name) override;
  void RemoveSaved(int index) override;

 private:
  QPointer<QComboBox> list_;
};

}  // namespace vantel::fxpages
