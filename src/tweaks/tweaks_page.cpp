#include "tweaks/tweaks_page.h"

namespace korvane {

void TweaksPage::OnCreate() {
  SetUpPage(ui_.Text("Page4", "WindowsTweaks", "Windows tweaks"),
            ui_.Text("Page0", "Hint4", "Tune Windows for maximum efficiency!"));
  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddNavButton(3, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button3Click(); });
}

}  // namespace korvane
