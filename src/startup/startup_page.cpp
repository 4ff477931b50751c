#include "startup/startup_page.h"

namespace korvane {

void StartupPage::OnCreate() {
  SetUpPage(ui_.Text("Page1", "StartupManager", "Startup Manager"),
            ui_.Text("Page1", "Hint0",
                     "Remove unnecessary applications causing slow PC boot-up and operation! We "
                     "recommend removal of a major part of applications marked \"User choice\" "
                     "and \"Virus\"."));
  AddNavButton(3, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button3Click(); });
  // The German headline is longer than the strip beside the icon.
  if (ui_.app.languageId == 2) {
    Control& hint = Get("ActionHint");
    hint.font.points = 8;
    hint.font.bold = false;
  }
}

}  // namespace korvane
