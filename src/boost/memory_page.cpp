#include "boost/memory_page.h"

namespace korvane {

void MemoryPage::OnCreate() {
  SetUpPage(ui_.Text("Page5", "BoostWindows", "Boost Windows"),
            ui_.Text("Page0", "Hint5",
                     "Use the Boost Windows unique option and observe a real rise in operation "
                     "efficiency!"));
  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddNavButton(2, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button2Click(); });
}

void MemoryPage::CloseButtonClick() {
  if (Busy()) return;
  Close();
}

}  // namespace korvane
