#include "app/wizard.h"

#include "aftercare/results_window.h"
#include "aftercare/schedule_window.h"
#include "app/welcome_page.h"
#include "boost/memory_page.h"
#include "cleaner/cleaner_page.h"
#include "regrepair/registry_page.h"
#include "startup/startup_page.h"
#include "tweaks/tweaks_page.h"
#include "ui/per_use_window.h"

namespace korvane {

Wizard::Wizard(UiContext& ui, StartupPage& startup, RegistryPage& registry, CleanerPage& cleaner,
               TweaksPage& tweaks, MemoryPage& memory)
    : ui_(ui), pages_{&startup, &registry, &cleaner, &tweaks, &memory} {}

void Wizard::Run(WelcomePage& welcome) {
  ui_.host.Hide(welcome);
  bool completed = false;
  std::size_t step = 0;
  for (;;) {
    WizardPage& page = *pages_[step];
    ui_.host.ShowModal(page);
    if (ui_.app.skipRequested) break;
    // The startup page has no Back; Esc and the memory page's close button
    // leave NavResult at 0 and count as Next.
    if (step > 0 && page.NavResult == -1) {
      --step;
    } else if (++step == pages_.size()) {
      completed = true;
      break;
    }
  }
  if (completed) {
    ShowPerUseWindow<ScheduleWindow>(ui_);
    ShowPerUseWindow<ResultsWindow>(ui_);
  }
  welcome.CloseButtonClick();
}

}  // namespace korvane
