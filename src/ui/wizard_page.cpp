#include "ui/wizard_page.h"

#include <algorithm>

namespace korvane {
namespace {

constexpr int kSmallButtonTop = 12;
constexpr int kCloseButtonLeft = kPageSize - 12 - 17;
constexpr int kHelpButtonLeft = kCloseButtonLeft - 20;

}  // namespace

WizardPage::WizardPage(UiContext& ui, std::string name)
    : SkinnedForm(ui, std::move(name), kPageSize, kPageSize, "Form1") {
  // The small buttons take their own clicks: only the strip left of them drags.
  dragRightLimit_ = [this] { return Get("HelpButton").bounds.left - 8; };
}

void WizardPage::SetUpPage(std::string title, std::string headline) {
  SetUpSkin();
  AddTitle("TopLabel", std::move(title), Rect{15, 11, kHelpButtonLeft - 25, 20});
  Control& icon = Add(ControlKind::Image, "ActionIcon", Rect{20, 50, 64, 64});
  icon.picture = ui_.Picture("Logo");
  icon.onMouseMove = [this] { WndImageMouseMove(); };
  AddLabel("ActionHint", std::move(headline), Rect{96, 50, 384, 64}, kTextGrey, true, Align::Center,
           true);
  AddSmallButton("HelpButton", "HelpButton", kHelpButtonLeft, kSmallButtonTop,
                 [this] { HelpButtonClick(); });
  AddSmallButton("CloseButton", "CloseButton", kCloseButtonLeft, kSmallButtonTop,
                 [this] { CloseButtonClick(); });
}

void WizardPage::AddNavButton(int n, int left, std::string caption, std::function<void()> onClick) {
  AddSkinButton(n, left, kNavTop, std::move(caption), std::move(onClick));
  QuietWhileBusy(n);
}

bool WizardPage::ButtonReactsToHover(int n) const {
  if (!Busy()) return true;
  return std::find(quietWhileBusy_.begin(), quietWhileBusy_.end(), n) == quietWhileBusy_.end();
}

void WizardPage::OnShow() { NavResult = 0; }

void WizardPage::OnCloseQuery(bool& canClose) {
  if (Busy()) canClose = false;
}

void WizardPage::HelpButtonClick() {
  if (Busy()) return;
  Help();
}

void WizardPage::CloseButtonClick() {
  if (Busy()) return;
  if (!ui_.Ask(ui_.Text("Messages", "CloseProgram", "Are you sure to skip other steps ?"))) return;
  // A page that refused to close does not end the wizard.
  if (Close()) ui_.app.skipRequested = true;
}

void WizardPage::BackClick() {
  if (Busy()) return;
  NavResult = -1;
  Close();
}

void WizardPage::NextClick() {
  if (Busy()) return;
  NavResult = 1;
  Close();
}

void WizardPage::FormKeyDown(int key) {
  // Esc goes through the close query, so a busy page stays open.
  if (key == kKeyEscape)
    Close();
  else if (key == kKeyF1)
    HelpButtonClick();
}

}  // namespace korvane
