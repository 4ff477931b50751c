// The fourth wizard step: the Windows tweaks page. Back is button 1 and Next
// button 3 (Apply is button 2).
#pragma once

#include "ui/wizard_page.h"

namespace korvane {

class TweaksPage final : public WizardPage {
 public:
  explicit TweaksPage(UiContext& ui) : WizardPage(ui, "TweaksPage") {}

  void Button1Click() { BackClick(); }
  void Button3Click() { NextClick(); }

 protected:
  void OnCreate() override;
};

}  // namespace korvane
