#include "aftercare/feedback_window.h"

#include "aftercare/link_label.h"
#include "aftercare/maker.h"
#include "core/settings.h"

namespace korvane {

void FeedbackWindow::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Feedback", "Feedback", "Feedback"), Rect{15, 11, 320, 20});
  AddLabel("Label1", ui_.Text("Feedback", "Message1", "Do you like the software ?"),
           Rect{20, 46, 310, 18}, kMaroon, true, Align::Center, false);
  AddLabel("Label2",
           ui_.Text("Feedback", "Message2",
                    "Please, give us your suggestions and comments how to improve Korvane !"),
           Rect{20, 68, 310, 30}, kTextGrey, false, Align::Center, true);
  AddLabel("Label3", ui_.Text("Feedback", "Message3", "We appreciate any kind of feedback !"),
           Rect{20, 100, 310, 16}, kTextGrey, false, Align::Center, false);
  AddLinkLabel(
      *this, "Label4", ui_.Text("Feedback", "Message4", "Click here to send a letter !"),
      Rect{20, 118, 310, 16}, [this] { Label4Click(); }, Align::Center);
  AddLabel("Label7",
           ui_.Text("Subscribe", "Message1",
                    "Subscribe to our newsletter to get information about new products, updates "
                    "and special offers!"),
           Rect{20, 138, 185, 54}, kTextGrey, false, Align::Left, true);

  const Rect subscribe{215, 150, kButtonWidth, kButtonHeight};
  Control& button = Add(ControlKind::Image, "SubscribeButton", subscribe);
  button.picture = ui_.Picture("SubscribeButton");
  button.cursor = CursorKind::Hand;
  button.onClick = [this] { SubscribeButtonClick(); };
  button.onMouseMove = [this] { WndImageMouseMove(); };
  Control& join = AddLabel("SubscribeLabel", ui_.Text("Subscribe", "Join", "Join mailing list"),
                           subscribe, kWhite, true, Align::Center, false);
  join.font.face = "Verdana";
  join.cursor = CursorKind::Hand;
  join.onClick = [this] { SubscribeButtonClick(); };

  Control& check = Add(ControlKind::CheckBox, "Check1", Rect{148, 194, 195, 17});
  check.text = ui_.Text("Trenvik", "Message4", "Do not show this window again");
  check.colour = kTextGrey;

  AddSkinButton(1, (Width() - kButtonWidth) / 2, 222, ui_.Text("Buttons", "Close", "Close"),
                [this] { Button1Click(); });

  Control& logo = Add(ControlKind::Image, "LogoImage", Rect{20, 250, 64, 64});
  logo.picture = ui_.Picture("Logo");
  logo.onMouseMove = [this] { WndImageMouseMove(); };
  AddLabel("Label5", std::string(kMakerNameLine), Rect{96, 266, 234, 14}, kTextGrey, false,
           Align::Left, false);
  AddLinkLabel(
      *this, "Label6", std::string(kProductWeb), Rect{96, 284, 234, 14}, [this] { Label6Click(); },
      Align::Left, false);

  // Translations of the newsletter caption are longer than its button.
  if (ui_.app.languageId > 1) join.font.points = 7;
  if (ui_.app.languageId == 4) check.bounds.left = 135;
}

void FeedbackWindow::Label4Click() { ui_.shell.Open(FeedbackMailLink()); }

void FeedbackWindow::Label6Click() { ui_.shell.Open(ProductPageLink()); }

void FeedbackWindow::SubscribeButtonClick() { ui_.shell.Open(NewsletterPageLink()); }

void FeedbackWindow::Button1Click() {
  if (Get("Check1").checked)
    ui_.app.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, setting::kShowFeedBackWindow,
                                  false);
  Close();
}

}  // namespace korvane
