#include "cleaner/cleaner_page.h"

namespace korvane {

void CleanerPage::OnCreate() {
  SetUpPage(ui_.Text("Page3", "CleanYourPC", "Clean your PC"),
            ui_.Text("Page0", "Hint3", "Do not accumulate temporary files!") + "\r\n" +
                ui_.Text("Page3", "Item0",
                         "Korvane cleans Temporary Internet Files and removes temporary registry "
                         "values."));
  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddNavButton(5, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button5Click(); });
}

}  // namespace korvane
