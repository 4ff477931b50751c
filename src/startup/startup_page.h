// The first wizard step: the startup manager page. It has no Back button; its
// Next (button 3) closes the page and the wizard moves on.
#pragma once

#include "ui/wizard_page.h"

namespace korvane {

class StartupPage final : public WizardPage {
 public:
  explicit StartupPage(UiContext& ui) : WizardPage(ui, "StartupPage") {}

  void Button3Click() { NextClick(); }

 protected:
  void OnCreate() override;
};

}  // namespace korvane
