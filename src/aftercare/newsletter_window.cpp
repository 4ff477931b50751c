#include "aftercare/newsletter_window.h"

#include "aftercare/link_label.h"
#include "aftercare/maker.h"
#include "core/settings.h"

namespace korvane {

void NewsletterWindow::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Subscribe", "Join", "Join mailing list"),
           Rect{15, 11, 290, 20});
  AddLabel("Label1",
           ui_.Text("Subscribe", "Message1",
                    "Subscribe to our newsletter to get information about new products, updates "
                    "and special offers!"),
           Rect{20, 48, 280, 60}, kNewsletterText, false, Align::Center, true);

  // White captions on the window's own button pictures stay white under the
  // mouse: only the pictures swap.
  labelColourOnHover_ = false;
  buttonLabelColour_ = kWhite;
  const int left = (Width() - kButtonWidth) / 2;
  AddSkinButton(
      1, left, 116, ui_.Text("Subscribe", "Join", "Join mailing list"), [this] { Button1Click(); },
      "NewsletterButtonA", "NewsletterButtonB");
  Get("Button1Label").name = "LabelButton1";
  Control& check = Add(ControlKind::CheckBox, "Check1", Rect{118, 156, 195, 17});
  check.text = ui_.Text("Trenvik", "Message4", "Do not show this window again");
  check.colour = kNewsletterText;
  AddSkinButton(
      2, left, 184, ui_.Text("Buttons", "Close", "Close"), [this] { Button2Click(); },
      "NewsletterButtonA", "NewsletterButtonB");
  Get("Button2Label").name = "LabelButton2";

  AddLabel("Label2", std::string(kMakerNameLine), Rect{20, 228, 280, 14}, kNewsletterText, false,
           Align::Center, false);
  AddLinkLabel(
      *this, "Label3", std::string(kProductWeb), Rect{20, 244, 280, 14}, [this] { Label3Click(); },
      Align::Center, false);

  if (ui_.app.languageId > 1) Get("LabelButton1").font.points = 7;
  if (ui_.app.languageId == 4) check.bounds.left = 110;
}

void NewsletterWindow::Button1Click() { ui_.shell.Open(NewsletterPageLink()); }

void NewsletterWindow::Label3Click() { ui_.shell.Open(ProductPageLink()); }

void NewsletterWindow::Button2Click() {
  if (Get("Check1").checked)
    ui_.app.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, setting::kShowSubscribeWindow,
                                  false);
  Close();
}

}  // namespace korvane
