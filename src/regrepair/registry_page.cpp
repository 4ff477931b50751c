#include "regrepair/registry_page.h"

#include "core/text.h"
#include "regrepair/registry_fix.h"
#include "undo/undo_manager.h"
#include "ui/detail_window.h"
#include "ui/per_use_window.h"

namespace korvane {
namespace {

constexpr int kFirstRowTop = 140;
constexpr int kRowStep = 44;
constexpr int kBarLeft = 58;
constexpr int kBarHeight = 23;
constexpr int kLinkWidth = 64;
constexpr int kLinkLeft = kBarLeft + kBarWidth - kLinkWidth;
constexpr int kCountWidth = 150;
constexpr int kScanRowTop = 415;
constexpr Rgb kBarBackground{222, 222, 222};

std::string Part(const char* prefix, int n, const char* suffix) {
  return prefix + std::to_string(n) + suffix;
}

}  // namespace

RegistryPage::RegistryPage(UiContext& ui, UndoManager& undo)
    : WizardPage(ui, "RegistryPage"), undo_(undo) {
  caption = "Fix registry errors";
}

void RegistryPage::OnCreate() {
  SetUpPage(ui_.Text("Page2", "FixProblems", "Fix PC problems"),
            ui_.Text("Page0", "Hint2",
                     "PC operation causes errors, which get accumulated and influence PC "
                     "efficiency."));
  const TextId items[kCategoryCount] = {
      TextId{"Page2", "Item1", "Software locations"}, TextId{"Page2", "Item2", "Shared programs"},
      TextId{"Page2", "Item3", "Known programs"}, TextId{"Page2", "Item4", "Com/ActiveX entries"},
      TextId{"Page2", "Item5", "Startup programs list"}};
  const std::string detail = ui_.Text("Page1", "DetailInfo", "Detail info");
  for (int i = 1; i <= kCategoryCount; ++i) {
    const int top = kFirstRowTop + (i - 1) * kRowStep;
    Control& caption = AddLabel(Part("label", i, "a"),
                                ui_.Text(items[i - 1]),
                                Rect{kBarLeft, top, 240, 16}, kBlack, true, Align::Left, false);
    caption.font.points = 9;
    // The background's fill is always full: it is the bar's picture.
    Control& back = Add(ControlKind::ProgressFill, Part("ProgressBar", i, "A"),
                        Rect{kBarLeft, top + 17, kBarWidth, kBarHeight});
    back.fillColour = kBarBackground;
    back.fillWidth = kBarWidth;
    back.onMouseMove = [this] { WndImageMouseMove(); };
    Control& fill = Add(ControlKind::ProgressFill, Part("ProgressBar", i, "B"),
                        Rect{kBarLeft, top + 17, kBarWidth, kBarHeight});
    fill.onMouseMove = [this] { WndImageMouseMove(); };
    AddLabel(Part("Label", i, "b"), "", Rect{kLinkLeft - kCountWidth - 8, top, kCountWidth, 16},
             kTextGrey, false, Align::Right, false);
    Control& link = Add(ControlKind::Link, Part("Label", i, "c"), Rect{kLinkLeft, top, kLinkWidth, 16});
    link.text = detail;
    link.font.underline = true;
    link.align = Align::Right;
    link.cursor = CursorKind::Hand;
    link.enabled = false;
    link.colour = kCaptionGrey;
    link.onClick = [this, i] { DetailLabelClick(i); };
    link.onMouseMove = [this] { WndImageMouseMove(); };
  }
  Control& info = AddLabel("InfoLabel", "", Rect{20, 362, 460, 18}, kTextGrey, false,
                           Align::Center, false);
  info.pathEllipsis = true;
  Control& hint = AddLabel("HintLabel", "", Rect{20, 384, 460, 18}, kTextGrey, false,
                           Align::Center, false);
  hint.pathEllipsis = true;

  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddSkinButton(2, 55, kScanRowTop, ui_.Text("Buttons", "Undo", "Undo"), [this] { Button2Click(); });
  QuietWhileBusy(2);
  AddSkinButton(3, 190, kScanRowTop, ui_.Text("Buttons", "Scan", "Scan"), [this] { Button3Click(); });
  AddSkinButton(4, 325, kScanRowTop, ui_.Text("Buttons", "Fix", "Fix"), [this] { Button4Click(); });
  QuietWhileBusy(4);
  // Fix lights up only after a completed scan: its own hover handler says so.
  for (const char* part : {"Button4A", "Button4B", "Button4Label"})
    Get(part).onMouseMove = [this] { Button4MouseMove(); };
  AddNavButton(5, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button5Click(); });

  AddTimer("Timer1", 200, [this] { TimerEvent(); });
}

void RegistryPage::OnShow() {
  WizardPage::OnShow();
  ClearRows();
  Get("InfoLabel").text.clear();
  Get("HintLabel").text = ui_.Text("Page2", "Message1", "Please click \"Scan\" button!");
  SetCaptionColour(4, kCaptionGrey);
  // The lists keep the last results for the links, but Fix needs a new scan.
  State.Index.clear();
  State.ScanningFlag = false;
  if (std::string w = ui_.app.system.WindowsDirectory(); !w.empty())
    ui_.app.folders.windows = WithBackslash(w);
  if (std::string s = ui_.app.system.SystemDirectory(); !s.empty())
    ui_.app.folders.system = WithBackslash(s);
  StartBlink(3);
}

void RegistryPage::OnClose() {
  State.Index.clear();
  for (auto& list : State.Problems) list.clear();
}

void RegistryPage::ClearRows() {
  for (int i = 1; i <= kCategoryCount; ++i) {
    Get(Part("ProgressBar", i, "B")).fillWidth = 0;
    Get(Part("Label", i, "b")).text.clear();
    Control& link = Get(Part("Label", i, "c"));
    link.enabled = false;
    link.colour = kCaptionGrey;
  }
  Invalidate();
}

void RegistryPage::SetCaptionColour(int n, Rgb colour) {
  Get(Part("Button", n, "Label")).colour = colour;
}

void RegistryPage::StartBlink(int suggested) {
  suggested_ = suggested;
  blinkCounter_ = 0;
  EnableTimer("Timer1", true);
}

void RegistryPage::TimerEvent() {
  const int c = blinkCounter_++;
  if (c % 2 == 1)
    WndImageMouseMove();
  else if (suggested_ == 4)
    Button4MouseMove();
  else
    ButtonMouseMove(suggested_);
  if (blinkCounter_ >= 6) EnableTimer("Timer1", false);
}

void RegistryPage::Button4MouseMove() {
  if (Busy() || State.Index.empty() || State.FixDone) return;
  ButtonMouseMove(4);
}

void RegistryPage::Button3Click() {
  if (State.ScanningFlag) {
    if (!ui_.Ask(ui_.Text("Messages", "CancelOperation", "Cancel operation?"))) return;
    // The engine sees the cleared flag at its next item and ends with its summary.
    State.ScanningFlag = false;
    State.Index.clear();
    return;
  }
  EnableTimer("Timer1", false);
  ClearRows();
  Get("HintLabel").text.clear();
  Control& info = Get("InfoLabel");
  info.font.points = 9;
  info.font.bold = false;
  info.colour = kTextGrey;
  for (int n : {1, 2, 4, 5}) SetCaptionColour(n, kCaptionGrey);
  Get("Button3Label").text = ui_.Text("Buttons", "Stop", "Stop");
  Invalidate();
  lastPump_ = std::chrono::steady_clock::now();
  RunScan(ui_.app, State, *this);
}

void RegistryPage::Button4Click() {
  if (Busy()) return;
  const FixResult result = FixRegistryProblems(ui_.app, State);
  if (result.status == FixStatus::Busy) return;
  if (result.status != FixStatus::Fixed) {
    if (!result.message.empty()) ui_.ShowMessage(result.message);
    return;
  }
  for (int i = 1; i <= kCategoryCount; ++i) {
    SetBarWidth(i, 0);
    SetCountLine(i, result.fixedTexts[i - 1]);
  }
  Get("InfoLabel").text = result.summary;
  // What could not be fixed stays in sight, and is said once at the time.
  const std::string firstLine = result.message.substr(0, result.message.find('\n'));
  Get("HintLabel").text = firstLine;
  SetCaptionColour(4, kCaptionGrey);
  StartBlink(5);
  Invalidate();
  if (!result.message.empty()) ui_.ShowMessage(result.message);
}

void RegistryPage::Button2Click() {
  if (Busy()) return;
  ui_.host.ShowModal(undo_);
}

void RegistryPage::DetailLabelClick(int category) {
  if (Busy() || category < 1 || category > kCategoryCount) return;
  std::vector<std::string> lines;
  for (const RegistryProblem& problem : State.Problems[category - 1]) lines.push_back(problem.line);
  if (lines.empty()) return;
  ShowPerUseWindow<DetailWindow>(ui_, [&lines](DetailWindow& window) { window.SetLines(lines); });
}

void RegistryPage::SetBarWidth(int category, int pixels) {
  if (category < 1 || category > kCategoryCount) return;
  Get(Part("ProgressBar", category, "B")).fillWidth = pixels;
  Invalidate();
}

void RegistryPage::SetBarFull(int category) {
  if (category < 1 || category > kCategoryCount) return;
  SetBarWidth(category, Get(Part("ProgressBar", category, "A")).bounds.width);
}

void RegistryPage::SetInfoLine(std::string_view text) {
  Get("InfoLabel").text = std::string(text);
  Invalidate();
}

void RegistryPage::SetHintLine(std::string_view text) {
  Get("HintLabel").text = std::string(text);
  Invalidate();
}

void RegistryPage::SetCountLine(int category, std::string_view text) {
  Control& count = Get(Part("Label", category, "b"));
  count.text = std::string(text);
  // Right edge 8 pixels left of the row's link.
  count.bounds.left = Get(Part("Label", category, "c")).bounds.left - count.bounds.width - 8;
  Invalidate();
}

void RegistryPage::ShowCount(int category, std::int32_t count, std::string_view text) {
  if (category < 1 || category > kCategoryCount) return;
  SetCountLine(category, text);
  if (count > 0) {
    Control& link = Get(Part("Label", category, "c"));
    link.enabled = true;
    link.colour = kLinkBlue;
  }
  ProcessMessages();
}

void RegistryPage::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (pumpInterval_.count() > 0 && now - lastPump_ < pumpInterval_) return;
  lastPump_ = now;
  ui_.host.ProcessMessages();
}

void RegistryPage::ShowSummary(std::string_view summary, SuggestedButton suggested) {
  Control& info = Get("InfoLabel");
  info.font.points = 10;
  info.font.bold = true;
  info.colour = kSummaryRed;
  info.text = std::string(summary);
  StartBlink(suggested == SuggestedButton::Fix ? 4 : 5);
  for (int n : {1, 2, 4, 5}) SetCaptionColour(n, kBlack);
  Get("Button3Label").text = ui_.Text("Buttons", "Scan", "Scan");
  Invalidate();
}

}  // namespace korvane
