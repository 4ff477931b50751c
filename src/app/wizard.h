// The wizard's order: the five pages one at a time as modal windows, with Back
// and Next between them and an early end by a confirmed close; then the closing
// windows of a completed run, and the welcome page's close-button sequence.
#pragma once

#include <array>

#include "ui/ui_context.h"

namespace korvane {

class WizardPage;
class StartupPage;
class RegistryPage;
class CleanerPage;
class TweaksPage;
class MemoryPage;
class WelcomePage;

class Wizard {
 public:
  // The pages are the long-lived ones the entry point creates; they need not
  // be created yet, only before Run.
  Wizard(UiContext& ui, StartupPage& startup, RegistryPage& registry, CleanerPage& cleaner,
         TweaksPage& tweaks, MemoryPage& memory);

  // From the welcome page's Next to the end of the program.
  void Run(WelcomePage& welcome);

 private:
  UiContext& ui_;
  std::array<WizardPage*, 5> pages_;
};

}  // namespace korvane
