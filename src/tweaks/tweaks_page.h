// The fourth wizard step: the Windows tweaks page. Six rows (warning picture,
// On and Off pictures stacked at one place, state word, caption), the
// "Click here" link that switches all six On, a hint line, and the buttons
// Back (1), Apply (2) and Next (3). Clicks change only the page's TweakState;
// Apply writes the settings the user switched, after saving their values to
// an undo file, and leaves the others as they are.
#pragma once

#include "tweaks/tweaks_engine.h"
#include "ui/wizard_page.h"

namespace korvane {

class TweaksPage final : public WizardPage {
 public:
  explicit TweaksPage(UiContext& ui) : WizardPage(ui, "TweaksPage") { caption = "Windows tweaks"; }

  TweakFlags TweakState{};

  void Button1Click() { BackClick(); }
  void Button2Click();  // Apply
  void Button3Click() { NextClick(); }
  // n is 1..6.
  void ImageAClick(int n);
  void ImageBClick(int n);
  void Label7aClick();
  void LabelMouseMove(int n);
  void RefreshTweaks();
  void Timer1Timer();

 protected:
  const char* HelpTopic() const override { return "tweaks.htm"; }
  void OnCreate() override;
  void OnShow() override;
  void OnClose() override;

 private:
  void ShowTweak(int n);
  void BackgroundMouseMove();

  int blinkCounter_ = 0;
  // The states as last read from the registry: Apply writes only what differs.
  TweakFlags read_{};
};

}  // namespace korvane
