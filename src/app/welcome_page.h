// The program's main window: the start-up work runs in its creation, its large
// Next button starts the wizard, and closing it ends the program.
#pragma once

#include <cstdint>

#include "ui/skinned_form.h"

namespace korvane {

class Wizard;

inline constexpr int kWelcomeWidth = 594;
inline constexpr int kWelcomeHeight = 590;
inline constexpr int kWelcomeBorder = 68;
inline constexpr int kWelcomeBlinkMs = 300;

class WelcomePage final : public SkinnedForm {
 public:
  WelcomePage(UiContext& ui, Wizard& wizard);

  std::int32_t BlinkCount() const { return blinkCount_; }

  // Next (Button1A, Button1Label, Enter): runs the wizard to the program's end.
  void Button1Click();
  // The large button has one image: shown under the mouse, hidden elsewhere.
  void Button1MouseMove();
  void WndImageMouseMove();
  void InfoButtonClick();
  void HelpButtonClick();
  // Hides the page, shows the feedback and newsletter windows as the settings
  // read at start allow, then closes the page, which ends the program.
  void CloseButtonClick();
  void Timer1Timer();
  void FormKeyDown(int key);

 protected:
  const char* HelpTopic() const override { return "welcome.htm"; }
  void OnCreate() override;
  void OnShow() override;
  void OnClose() override;
  void OnKeyDown(int key) override { FormKeyDown(key); }

 private:
  Wizard& wizard_;
  std::int32_t blinkCount_ = 0;
};

}  // namespace korvane
