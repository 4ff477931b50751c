#include "cleaner/cleaner_page.h"

#include "core/folders.h"
#include "core/text.h"
#include "undo/undo_manager.h"
#include "ui/detail_window.h"
#include "ui/per_use_window.h"

namespace korvane {
namespace {

constexpr Rect kAviPanel{124, 135, 252, 102};
constexpr int kRowLeft = 58;
constexpr int kFirstRowTop = 262;
constexpr int kRowStep = 34;
constexpr int kLinkWidth = 64;
constexpr int kLinkLeft = 442 - kLinkWidth;
constexpr int kCountWidth = 90;
constexpr int kButtonRowTop = 415;
constexpr int kRewindFrame = 37;

}  // namespace

CleanerPage::CleanerPage(UiContext& ui, UndoManager& undo)
    : WizardPage(ui, "CleanerPage"), undo_(undo) {
  caption = "Clean your PC";
}

void CleanerPage::OnCreate() {
  SetUpPage(ui_.Text("Page3", "CleanYourPC", "Clean your PC"),
            ui_.Text("Page0", "Hint3", "Do not accumulate temporary files!") + "\r\n" +
                ui_.Text("Page3", "Item0",
                         "Korvane cleans Temporary Internet Files and removes temporary registry "
                         "values."));
  Add(ControlKind::MediaPanel, "AviPanel", kAviPanel);

  const std::string detail = ui_.Text("Page1", "DetailInfo", "Detail info");
  const TextId captions[2] = {TextId{"Page3", "Item1", "Temporary files"},
                              TextId{"Page3", "Item2", "Temporary registry values"}};
  for (int i = 1; i <= 2; ++i) {
    const int top = kFirstRowTop + (i - 1) * kRowStep;
    const std::string row = "Label" + std::to_string(i);
    Control& name = AddLabel(row + "a", ui_.Text(captions[i - 1]) + ":",
                             Rect{kRowLeft, top, kLinkLeft - kCountWidth - 8 - kRowLeft, 16}, kBlack,
                             true, Align::Left, false);
    name.font.points = 9;
    Control& count = AddLabel(row + "b", "0", Rect{kLinkLeft - kCountWidth - 8, top, kCountWidth, 16},
                              kTextGrey, false, Align::Right, false);
    count.font.points = 9;
    Control& link = Add(ControlKind::Link, row + "c", Rect{kLinkLeft, top, kLinkWidth, 16});
    link.text = detail;
    link.font.underline = true;
    link.align = Align::Right;
    link.cursor = CursorKind::Hand;
    link.colour = kLinkBlue;
    link.onClick = [this, i] { i == 1 ? Label1cClick() : Label2cClick(); };
    link.onMouseMove = [this] { WndImageMouseMove(); };
  }
  AddLabel("InfoLabel", "", Rect{20, 362, 460, 18}, kTextGrey, false, Align::Center, false);
  Control& hint = AddLabel("HintLabel", "", Rect{20, 384, 460, 18}, kTextGrey, false,
                           Align::Center, false);
  hint.folderEllipsis = true;

  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddSkinButton(2, 55, kButtonRowTop, ui_.Text("Buttons", "Undo", "Undo"), [this] { Button2Click(); });
  QuietWhileBusy(2);
  AddSkinButton(3, 190, kButtonRowTop, ui_.Text("Buttons", "Scan", "Scan"), [this] { Button3Click(); });
  AddSkinButton(4, 325, kButtonRowTop, ui_.Text("Buttons", "Clean", "Clean"),
                [this] { Button4Click(); });
  QuietWhileBusy(4);
  // Clean lights up only after a scan has ended: its own hover handler says so.
  for (const char* part : {"Button4A", "Button4B", "Button4Label"})
    Get(part).onMouseMove = [this] { Button4MouseMove(); };
  AddNavButton(5, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button5Click(); });

  AddTimer("AviTimer", 200, [this] { AviTimerEvent(); });
  AddTimer("Timer1", 200, [this] { TimerEvent(); });
}

void CleanerPage::OnShow() {
  WizardPage::OnShow();
  Get("InfoLabel").text.clear();
  Get("HintLabel").text = ui_.Text("Page2", "Message1", "Please click \"Scan\" button!");
  SetCaptionColour(4, kCaptionGrey);
  State.ClearLists();
  ShowCounts();
  State.ScanRunning = false;
  State.ScanDone = false;
  // WizardResults stay: they count what Clean removed over the whole run (the
  // welcome page zeroes them), bytes beside the files they go with.

  const std::string clip = WithBackslash(ui_.app.folders.program) + "Korvane.avi";
  animation_ = ui_.app.files.FileExists(clip) && ui_.host.MediaOpen(*this, "AviPanel", clip);
  if (animation_) ui_.host.MediaPlay(*this, "AviPanel");
  // The user may have moved the cache since the program started.
  cacheFolder_ = InternetCacheFolder(ui_.app.registry);
  StartBlink(3);
  Invalidate();
}

void CleanerPage::OnClose() {
  State.ClearLists();
  EnableTimer("AviTimer", false);
  if (animation_) ui_.host.MediaClose(*this, "AviPanel");
  animation_ = false;
}

void CleanerPage::ShowCounts() {
  Get("Label1b").text = std::to_string(State.TempFileCount);
  Get("Label2b").text = std::to_string(State.TempValueCount);
  Invalidate();
}

void CleanerPage::SetCaptionColour(int n, Rgb colour) {
  Get("Button" + std::to_string(n) + "Label").colour = colour;
}

void CleanerPage::StartBlink(int target) {
  blinkTarget_ = target;
  blinkCounter_ = 0;
  EnableTimer("Timer1", true);
}

void CleanerPage::TimerEvent() {
  ++blinkCounter_;
  if (blinkCounter_ % 2 == 1) {
    if (blinkTarget_ == 4)
      Button4MouseMove();
    else
      ButtonMouseMove(blinkTarget_);
  } else {
    WndImageMouseMove();
  }
  if (blinkCounter_ >= 6) EnableTimer("Timer1", false);
}

void CleanerPage::Button4MouseMove() {
  if (Busy() || !State.ScanDone) return;
  ButtonMouseMove(4);
}

void CleanerPage::AviTimerEvent() {
  if (!animation_) return;
  ui_.host.ProcessMessages();
  if (!animation_) return;  // the page closed meanwhile
  if (ui_.host.MediaPosition(*this, "AviPanel") == kRewindFrame) {
    ui_.host.MediaRewind(*this, "AviPanel");
    ui_.host.MediaPlay(*this, "AviPanel");
  }
}

void CleanerPage::Button3Click() {
  if (State.ScanRunning) {
    if (!ui_.Ask(ui_.Text("Messages", "CancelOperation", "Cancel operation?"))) return;
    // The walks see the cleared flag at their next pump; the scan below ends
    // with its summary.
    State.ScanRunning = false;
    return;
  }
  if (cleaning_) return;
  EnableTimer("Timer1", false);
  WndImageMouseMove();
  State.ClearLists();
  ShowCounts();
  Get("HintLabel").text.clear();
  Control& info = Get("InfoLabel");
  info.text.clear();
  info.font.bold = false;
  info.colour = kTextGrey;
  for (int n : {1, 2, 4, 5}) SetCaptionColour(n, kCaptionGrey);
  Get("Button3Label").text = ui_.Text("Buttons", "Stop", "Stop");
  if (animation_) EnableTimer("AviTimer", true);
  Invalidate();
  lastPump_ = std::chrono::steady_clock::now();

  RunCleanerScan(ui_.app, State, *this, cacheFolder_);

  info.font.bold = true;
  info.colour = kSummaryRed;
  info.text = CleanerSummary(ui_.app, State);
  Get("HintLabel").text =
      State.Total() < 1 ? std::string()
                        : ui_.Text("Page3", "Message3",
                                   "Click \"Clean\" button to remove temporary items.");
  // The clip plays on to its end.
  EnableTimer("AviTimer", false);
  for (int n : {1, 2, 4, 5}) SetCaptionColour(n, kBlack);
  Get("Button3Label").text = ui_.Text("Buttons", "Scan", "Scan");
  ShowCounts();
  StartBlink(4);
}

void CleanerPage::Button4Click() {
  // A Clean inside a running scan would work from lists still being built.
  if (Busy() || State.Total() == 0) return;
  if (!State.ScanDone) {
    ui_.ShowMessage(ui_.Text("Page2", "Message1", "Please click \"Scan\" button!"));
    return;
  }
  // Messages are pumped while files go, so the window stays painted; Busy
  // keeps every other action out meanwhile.
  cleaning_ = true;
  ui_.host.SetCursor(CursorShape::Wait);
  lastPump_ = std::chrono::steady_clock::now();
  const CleanResult result = CleanTemporaryItems(ui_.app, State, this);
  ui_.host.SetCursor(CursorShape::Arrow);
  cleaning_ = false;
  ShowCounts();
  if (result.status == CleanResult::Status::NotSaved) {
    ui_.ShowMessage(CleanResultLine(ui_.app, result));
    return;
  }
  Get("InfoLabel").text = CleanResultLine(ui_.app, result);
  Get("HintLabel").text.clear();
  SetCaptionColour(4, State.Total() > 0 ? kBlack : kCaptionGrey);
  StartBlink(5);
  Invalidate();
}

void CleanerPage::Button2Click() {
  if (Busy()) return;
  const std::string leftover = ui_.app.folders.undo + "\\Korvane.reg";
  if (!ui_.app.folders.undo.empty() && ui_.app.files.FileExists(leftover))
    ui_.app.files.RemoveFile(leftover);
  ui_.host.ShowModal(undo_);
}

void CleanerPage::ShowDetail(const std::vector<std::string>& lines) {
  if (Busy()) return;
  if (lines.empty()) {
    ui_.ShowMessage(ui_.Text("Page3", "Message1", "You have nothing to view !"));
    return;
  }
  ShowPerUseWindow<DetailWindow>(ui_, [&lines](DetailWindow& window) { window.SetLines(lines); });
}

void CleanerPage::Label1cClick() { ShowDetail(State.TempFileList); }

void CleanerPage::Label2cClick() {
  std::vector<std::string> lines;
  lines.reserve(State.TempValueList.size());
  for (const TempValue& value : State.TempValueList) lines.push_back(value.Entry());
  ShowDetail(lines);
}

// The counts and the progress line change for every entry; only the text is
// set here, and the window is told once per real pump, so the walk pays for a
// repaint every few milliseconds rather than one per file.
void CleanerPage::ShowFileCount(std::int32_t count) {
  Get("Label1b").text = std::to_string(count);
  changed_ = true;
}

void CleanerPage::ShowValueCount(std::int32_t count) {
  Get("Label2b").text = std::to_string(count);
  changed_ = true;
}

void CleanerPage::SetProgressLine(std::string_view text) {
  Get("HintLabel").text = std::string(text);
  changed_ = true;
}

void CleanerPage::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (pumpInterval_.count() > 0 && now - lastPump_ < pumpInterval_) return;
  lastPump_ = now;
  if (changed_) Invalidate();
  changed_ = false;
  ui_.host.ProcessMessages();
}

}  // namespace korvane
