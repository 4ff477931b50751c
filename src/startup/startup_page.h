// The first wizard step: the startup manager page. It has no Back button; its
// Next (button 3) closes the page and the wizard moves on.
#pragma once

#include "startup/update_runner.h"
#include "ui/wizard_page.h"

namespace korvane {

class StartupPage final : public WizardPage {
 public:
  explicit StartupPage(UiContext& ui) : WizardPage(ui, "StartupPage") {}

  void Button3Click() { NextClick(); }

  // The online update the Update button starts; set by the composition root.
  void SetUpdater(UpdateRunner* updater) { updater_ = updater; }

 protected:
  void OnCreate() override;

 private:
  UpdateRunner* updater_ = nullptr;
};

}  // namespace korvane
