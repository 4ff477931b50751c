// The second wizard step: the registry repair page. Back is button 1 and Next
// button 5; the buttons between them belong to the scan.
#pragma once

#include "ui/wizard_page.h"

namespace korvane {

class RegistryPage final : public WizardPage {
 public:
  explicit RegistryPage(UiContext& ui) : WizardPage(ui, "RegistryPage") {}

  void Button1Click() { BackClick(); }
  void Button5Click() { NextClick(); }

 protected:
  void OnCreate() override;
};

}  // namespace korvane
