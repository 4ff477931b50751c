// The third wizard step: the cleaner page. Back is button 1 and Next button 5.
#pragma once

#include "ui/wizard_page.h"

namespace korvane {

class CleanerPage final : public WizardPage {
 public:
  explicit CleanerPage(UiContext& ui) : WizardPage(ui, "CleanerPage") {}

  void Button1Click() { BackClick(); }
  void Button5Click() { NextClick(); }

 protected:
  void OnCreate() override;
};

}  // namespace korvane
