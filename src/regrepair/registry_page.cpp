#include "regrepair/registry_page.h"

namespace korvane {

void RegistryPage::OnCreate() {
  SetUpPage(ui_.Text("Page2", "FixProblems", "Fix PC problems"),
            ui_.Text("Page0", "Hint2",
                     "PC operation causes errors, which get accumulated and influence PC "
                     "efficiency."));
  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddNavButton(5, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button5Click(); });
}

}  // namespace korvane
