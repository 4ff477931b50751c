#include "app/welcome_page.h"

#include <string>

#include "aftercare/about_window.h"
#include "aftercare/feedback_window.h"
#include "aftercare/newsletter_window.h"
#include "app/startup.h"
#include "app/wizard.h"
#include "core/language.h"
#include "ui/per_use_window.h"

namespace korvane {
namespace {

constexpr int kSmallButtonTop = 14;
constexpr int kCloseButtonLeft = kWelcomeWidth - 24 - 17;
constexpr int kHelpButtonLeft = kCloseButtonLeft - 20;
constexpr int kInfoButtonLeft = kHelpButtonLeft - 20;
constexpr Rect kNextButton{390, 360, 165, 170};

}  // namespace

WelcomePage::WelcomePage(UiContext& ui, Wizard& wizard)
    : SkinnedForm(ui, "WelcomePage", kWelcomeWidth, kWelcomeHeight, "Welcome", kWelcomeBorder),
      wizard_(wizard) {
  dragRightLimit_ = [this] { return Get("InfoButton").bounds.left - 8; };
}

void WelcomePage::OnCreate() {
  // Shaped first, then the start-up work (folders, settings, Language file,
  // updates), so every text below already comes from the Language file.
  SetUpSkin();
  InitialiseFromWelcomeCreation(ui_.app, [this] { ui_.host.ProcessMessages(); });

  AddTitle("WndLabel", std::string(kAppTitle), Rect{24, 14, 300, 20});
  AddSmallButton("InfoButton", "InfoButton", kInfoButtonLeft, kSmallButtonTop,
                 [this] { InfoButtonClick(); });
  AddSmallButton("HelpButton", "HelpButton", kHelpButtonLeft, kSmallButtonTop,
                 [this] { HelpButtonClick(); });
  AddSmallButton("CloseButton", "CloseButton", kCloseButtonLeft, kSmallButtonTop,
                 [this] { CloseButtonClick(); });

  AddLabel("TopLabel",
           ui_.Text("Page0", "Hint0",
                    "The wizard is the fastest and most productive way of making your pc "
                    "error-free and more efficient. All you need is a few minutes and to follow "
                    "simple instructions."),
           Rect{40, 52, 420, 76}, kTextGrey, true, Align::Left, true);
  static constexpr TextId kHints[5] = {
      TextId{"Page0", "Hint1",
             "Auto loading is an important feature influencing the PC operation speed."},
      TextId{"Page0", "Hint2",
             "PC operation causes errors, which get accumulated and influence PC efficiency."},
      TextId{"Page0", "Hint3", "Do not accumulate temporary files!"},
      TextId{"Page0", "Hint4", "Tune Windows for maximum efficiency!"},
      TextId{"Page0", "Hint5",
             "Use the Boost Windows unique option and observe a real rise in operation efficiency!"},
  };
  for (int i = 0; i < 5; ++i) {
    AddLabel("Label" + std::to_string(i + 1), ui_.Text(kHints[i]),
             Rect{40, 192 + 64 * i, 330, 52});
  }

  Control& image = Add(ControlKind::Image, "Button1A", kNextButton);
  image.picture = ui_.Picture("WelcomeButton");
  Control& label = AddLabel("Button1Label", ui_.Text("Buttons", "Next", "Next"), kNextButton,
                            kWhite, true, Align::Center, false);
  label.font.face = "Verdana";
  label.font.points = 14;
  for (Control* control : {&image, &label}) {
    control->cursor = CursorKind::Hand;
    control->onClick = [this] { Button1Click(); };
    control->onMouseMove = [this] { Button1MouseMove(); };
  }

  // The frame's background rule knows only two-image buttons: everything but
  // the large button hides it instead.
  for (const auto& control : Controls()) {
    if (control->name != "Button1A" && control->name != "Button1Label")
      control->onMouseMove = [this] { WndImageMouseMove(); };
  }

  AddTimer("Timer1", kWelcomeBlinkMs, [this] { Timer1Timer(); });
}

void WelcomePage::OnShow() {
  ui_.app.results = {};
  blinkCount_ = 0;
  EnableTimer("Timer1", true);
}

void WelcomePage::OnClose() {
  EnableTimer("Timer1", false);
  CloseLanguageFile(ui_.app);
  ui_.app.updateWorkList.clear();
  ui_.host.Quit();
}

void WelcomePage::Timer1Timer() {
  ++blinkCount_;
  Get("Button1A").visible = blinkCount_ % 2 != 0;
  if (blinkCount_ >= 6) EnableTimer("Timer1", false);
  Invalidate();
}

void WelcomePage::Button1MouseMove() {
  Control& image = Get("Button1A");
  if (image.visible) return;
  image.visible = true;
  Invalidate();
}

void WelcomePage::WndImageMouseMove() {
  Control& image = Get("Button1A");
  if (!image.visible) return;
  image.visible = false;
  Invalidate();
}

void WelcomePage::Button1Click() { wizard_.Run(*this); }

void WelcomePage::InfoButtonClick() { ShowPerUseWindow<AboutWindow>(ui_); }

void WelcomePage::HelpButtonClick() { Help(); }

void WelcomePage::CloseButtonClick() {
  if (Visible()) ui_.host.Hide(*this);
  const AppContext& app = ui_.app;
  if (app.showFeedBackWindow) ShowPerUseWindow<FeedbackWindow>(ui_);
  // The feedback window carries its own newsletter link.
  if (app.showSubscribeWindow && (!app.showFeedBackWindow || !app.showTrenvikWindow))
    ShowPerUseWindow<NewsletterWindow>(ui_);
  Close();
}

void WelcomePage::FormKeyDown(int key) {
  switch (key) {
    case kKeyEnter:
      Button1Click();
      break;
    case kKeyEscape:  // ends the program at once, without the closing windows
      Close();
      break;
    case kKeyF1:
      HelpButtonClick();
      break;
    default:
      break;
  }
}

}  // namespace korvane
