#include "ui/dialogs.h"

namespace korvane {
namespace {

constexpr int kButtonTop = 128;

}  // namespace

void MessageDialogBase::CreateFrame(std::string title) {
  SetUpSkin();
  AddTitle("WndLabel", std::move(title), Rect{15, 11, 300, 20});
  Control& message = AddLabel("InfoLabel", "", Rect{15, 42, 300, 80}, kTextGrey, true,
                              Align::Center, true);
  message.font.points = 9;
  Control& bevel = Add(ControlKind::ProgressFill, "ButtonBevel", Rect{15, kButtonTop - 6, 300, 1});
  bevel.fillWidth = 300;
  bevel.fillColour = Rgb{200, 196, 208};
}

void InformationDialog::OnCreate() {
  CreateFrame(ui_.Text("Messages", "Information", "Information"));
  AddSkinButton(1, (Width() - kButtonWidth) / 2, kButtonTop, ui_.Text("Buttons", "Ok", "Ok"),
                [this] { Button1Click(); });
}

void ConfirmationDialog::OnCreate() {
  CreateFrame(ui_.Text("Messages", "Confirmation", "Confirmation"));
  AddSkinButton(1, 35, kButtonTop, ui_.Text("Buttons", "Yes", "Yes"), [this] { Button1Click(); });
  AddSkinButton(2, Width() - 35 - kButtonWidth, kButtonTop, ui_.Text("Buttons", "No", "No"),
                [this] { Button2Click(); });
}

void ConfirmationDialog::Button1Click() {
  Answer = 1;
  Close();
}

}  // namespace korvane
