#include "tweaks/tweaks_page.h"

#include <functional>
#include <string>
#include <utility>

#include "core/text.h"

namespace korvane {
namespace {

constexpr int kFirstRowTop = 134;
constexpr int kRowStep = 32;
constexpr int kWarningLeft = 30;
constexpr int kSwitchLeft = 54;
constexpr int kSwitchWidth = 40;
constexpr int kSwitchHeight = 20;
constexpr int kStateLeft = 102;
constexpr int kStateWidth = 40;
constexpr int kCaptionLeft = 146;
constexpr int kLinkTop = 340;
constexpr int kLinkGap = 8;
constexpr int kApplyLeft = 110;
constexpr int kBlinkTicks = 6;

std::string Row(int n) { return std::to_string(n); }

}  // namespace

void TweaksPage::OnCreate() {
  SetUpPage(ui_.Text("Page4", "WindowsTweaks", "Windows tweaks"),
            ui_.Text("Page0", "Hint4", "Tune Windows for maximum efficiency!"));
  Get("WndImage").onMouseMove = [this] { BackgroundMouseMove(); };

  const std::string on = ui_.Text("Page5", "On", "On");
  const std::string off = ui_.Text("Page5", "Off", "Off");
  for (int n = 1; n <= kTweakCount; ++n) {
    const TweakSetting& setting = kTweakSettings[n - 1];
    const int top = kFirstRowTop + (n - 1) * kRowStep;
    Control& warning =
        Add(ControlKind::Image, "Image" + Row(n) + "c", Rect{kWarningLeft, top + 2, 16, 16});
    warning.picture = ui_.Picture("TweakWarning");
    warning.onMouseMove = [this] { BackgroundMouseMove(); };
    // The Off picture first: ShowTweak brings the right one to the front.
    const auto addSwitch = [&](const char* suffix, const char* picture, const std::string& hint,
                               std::function<void()> onClick) {
      Control& image = Add(ControlKind::Image, "Image" + Row(n) + suffix,
                           Rect{kSwitchLeft, top, kSwitchWidth, kSwitchHeight});
      image.picture = ui_.Picture(picture);
      image.hint = hint;
      image.cursor = CursorKind::Hand;
      image.onClick = std::move(onClick);
    };
    addSwitch("b", "TweakOff", off, [this, n] { ImageBClick(n); });
    addSwitch("a", "TweakOn", on, [this, n] { ImageAClick(n); });
    Control& state =
        AddLabel("Label" + Row(n) + "a", off, Rect{kStateLeft, top + 3, kStateWidth, 16}, kBlack,
                 true, Align::Left, false);
    if (ui_.app.languageId == 6) state.font.points = 7;  // Portuguese words are longer
    Control& caption = AddLabel(
        "Label" + Row(n) + "b", ui_.Text(setting.caption),
        Rect{kCaptionLeft, top + 3, 470 - kCaptionLeft, 16}, kBlack, false, Align::Left, false);
    caption.font.points = 9;
    caption.onMouseMove = [this, n] { LabelMouseMove(n); };
  }

  Control& link = Add(ControlKind::Link, "Label7a", Rect{kSwitchLeft, kLinkTop, 0, 16});
  link.text = ui_.Text("Page4", "Label7a", "Click here");
  link.font.underline = true;
  link.colour = kTextGrey;
  link.cursor = CursorKind::Hand;
  link.onClick = [this] { Label7aClick(); };
  link.onMouseMove = [this] { BackgroundMouseMove(); };
  link.bounds.width = ui_.host.TextWidth(link.font, link.text) + 1;
  const int after = link.bounds.Right() + kLinkGap;
  AddLabel("Label7b", ui_.Text("Page4", "Label7b", "to set recommended settings"),
           Rect{after, kLinkTop, 480 - after, 16}, kTextGrey, false, Align::Left, false);
  AddLabel("HintLabel", ui_.Text("Page4", "Hint7", "All features recommended to be on"),
           Rect{20, 372, 460, 18}, kTextGrey, false, Align::Center, false);

  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddSkinButton(2, kApplyLeft, kNavTop, ui_.Text("Buttons", "Apply", "Apply"),
                [this] { Button2Click(); });
  AddNavButton(3, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button3Click(); });
  AddTimer("Timer1", 200, [this] { Timer1Timer(); });
}

void TweaksPage::OnShow() {
  WizardPage::OnShow();
  RefreshTweaks();
  blinkCounter_ = 0;
  EnableTimer("Timer1", true);
}

void TweaksPage::OnClose() {
  EnableTimer("Timer1", false);
  Get("Label7a").colour = kTextGrey;
  if (ui_.app.folders.program.empty()) return;
  const std::string leftover = WithBackslash(ui_.app.folders.program) + "Korvane.reg";
  if (ui_.app.files.FileExists(leftover)) ui_.app.files.RemoveFile(leftover);
}

void TweaksPage::RefreshTweaks() {
  TweakState = korvane::RefreshTweaks(ui_.app.registry);
  read_ = TweakState;
  for (int n = 1; n <= kTweakCount; ++n) ShowTweak(n);
}

void TweaksPage::ShowTweak(int n) {
  const bool on = TweakState[n - 1];
  Get("Label" + Row(n) + "a").text =
      on ? ui_.Text("Page5", "On", "On") : ui_.Text("Page5", "Off", "Off");
  BringToFront("Image" + Row(n) + (on ? "a" : "b"));
  Get("Image" + Row(n) + "c").visible = !on;
  Invalidate();
}

void TweaksPage::ImageAClick(int n) {
  TweakState[n - 1] = false;
  ShowTweak(n);
}

void TweaksPage::ImageBClick(int n) {
  TweakState[n - 1] = true;
  ShowTweak(n);
}

void TweaksPage::Label7aClick() {
  for (int n = 1; n <= kTweakCount; ++n) ImageBClick(n);
}

void TweaksPage::LabelMouseMove(int n) {
  const TweakSetting& setting = kTweakSettings[n - 1];
  Get("HintLabel").text = ui_.Text(setting.hint);
  Invalidate();
}

void TweaksPage::BackgroundMouseMove() {
  Get("HintLabel").text = ui_.Text("Page4", "Hint7", "All features recommended to be on");
  WndImageMouseMove();
  Invalidate();
}

void TweaksPage::Timer1Timer() {
  ++blinkCounter_;
  Control& link = Get("Label7a");
  link.colour = blinkCounter_ % 2 == 1 ? kLinkBlue : kTextGrey;
  if (blinkCounter_ >= kBlinkTicks) {
    link.colour = kTextGrey;
    EnableTimer("Timer1", false);
  }
  Invalidate();
}

void TweaksPage::Button2Click() {
  if (!ui_.Ask(ui_.Text("Page4", "Message1", "Apply these settings?"))) return;
  // Only what the user switched here: an untouched value (a 2, or none at
  // all, which Windows reads its own way) is not rewritten as our On or Off.
  TweakFlags switched{};
  for (std::size_t i = 0; i < switched.size(); ++i) switched[i] = TweakState[i] != read_[i];
  const TweakApplyResult result = ApplyTweaks(ui_.app, TweakState, switched);
  // The page shows what the registry holds now, whatever was asked for.
  TweakState = result.state;
  read_ = result.state;
  for (int n = 1; n <= kTweakCount; ++n) ShowTweak(n);
  if (result.status == TweakApplyResult::Status::NotSaved) {
    ui_.ShowMessage(ui_.Text("Page4", "UndoFailed",
                             "The undo file could not be written. No setting was changed."));
    return;
  }
  if (result.status == TweakApplyResult::Status::NothingToChange) {
    ui_.ShowMessage(ui_.Text("Page4", "NothingChanged",
                             "The settings are already as you chose them; nothing was changed."));
    return;
  }
  std::string failed;
  bool anyApplied = false;
  for (int n = 1; n <= kTweakCount; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (!result.changed[i]) continue;
    if (result.applied[i]) {
      anyApplied = true;
      continue;
    }
    const TweakSetting& setting = kTweakSettings[i];
    failed += "\r\n" + ui_.Text(setting.caption) + " (" + TweakEntry(setting) + ")";
  }
  const std::string restart =
      ui_.Text("Page4", "Restart", "Some settings take effect after Windows restarts.");
  if (failed.empty()) {
    ui_.ShowMessage(restart);
    return;
  }
  std::string message =
      ui_.Text("Page4", "NotApplied",
               "These settings could not be changed (the machine's settings need administrator "
               "rights):") +
      failed;
  if (anyApplied) message += "\r\n\r\n" + restart;
  ui_.ShowMessage(message);
}

}  // namespace korvane
