// The fifth wizard step: the memory boost page. Back is button 1 and Next
// button 2. Its close button ends only the page, without a question: the
// wizard goes on to the closing windows as after Next.
#pragma once

#include "ui/wizard_page.h"

namespace korvane {

class MemoryPage final : public WizardPage {
 public:
  explicit MemoryPage(UiContext& ui) : WizardPage(ui, "MemoryPage") {}

  void Button1Click() { BackClick(); }
  void Button2Click() { NextClick(); }
  void CloseButtonClick() override;

 protected:
  void OnCreate() override;
};

}  // namespace korvane
