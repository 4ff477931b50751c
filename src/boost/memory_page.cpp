#include "boost/memory_page.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/registry.h"
#include "core/text.h"

namespace korvane {
namespace {

constexpr int kBarLeft = 58;
constexpr int kBarFrame = 378;
constexpr int kFullBar = 384;
constexpr std::size_t kBlockBytes = 0x100000;
constexpr std::uint64_t kMinimumReserve = 256ull << 20;
// The figures are read again after this many blocks: other programs may be
// taking memory while the boost fills.
constexpr std::int64_t kRecheckBlocks = 64;
// A wait gives the window system a turn at least this often.
constexpr int kPumpStepMs = 20;
constexpr Rgb kBarBackground{222, 222, 222};
constexpr int kFirstSwitchTop = 290;
constexpr int kSwitchStep = 56;
constexpr int kBoosterStartWaitMs = 3000;
// The switch pictures: on and off, stacked at one place.
constexpr const char* kOnPicture = "TweakOn";
constexpr const char* kOffPicture = "TweakOff";
constexpr Rect kSwitchPicture{kBarLeft, 0, 40, 20};

// A path as a command line holds it. (Built in place: GCC 12 misreads the
// inlined "\"" + path as an overlapping copy.)
std::string Quoted(const std::string& path) {
  std::string quoted;
  quoted.reserve(path.size() + 2);
  quoted += '"';
  quoted += path;
  quoted += '"';
  return quoted;
}

// Waits up to `ms` until `done` holds, giving the window system a turn all
// along; returns whether it holds.
template <class Done>
bool PumpUntil(UiHost& host, int ms, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    host.ProcessMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPumpStepMs));
  }
}

}  // namespace

MemoryMb ReadMemoryMb(System& system) {
  MemoryFigures figures;
  MemoryMb mb;
  if (!system.QueryMemory(figures)) return mb;
  mb.total = static_cast<std::uint32_t>(figures.total >> 20);
  mb.free = static_cast<std::uint32_t>(figures.available >> 20);
  if (mb.free > mb.total) mb.free = mb.total;
  return mb;
}

int UsageBarWidth(const MemoryMb& memory) {
  if (memory.total == 0) return 0;
  const std::int64_t percent = std::int64_t{memory.Used()} * 100 / memory.total;
  return static_cast<int>(RoundHalfEven(percent * kFullBar, 100));
}

std::uint64_t BoostReserve(const MemoryFigures& figures) {
  return std::max(kMinimumReserve, figures.total / 20);
}

std::int64_t BlocksAboveReserve(const MemoryFigures& figures, std::uint64_t reserve) {
  const std::uint64_t room = std::min(figures.available, figures.commitAvailable);
  return room <= reserve ? 0 : static_cast<std::int64_t>((room - reserve) / kBlockBytes);
}

std::int64_t BoostBlockCount(const MemoryFigures& figures) {
  const std::int64_t eighty = RoundHalfEven(static_cast<std::int64_t>(figures.total >> 20) * 8, 10);
  return std::min(eighty, BlocksAboveReserve(figures, BoostReserve(figures)));
}

void MemoryPage::OnCreate() {
  SetUpPage(ui_.Text("Page5", "BoostWindows", "Boost Windows"),
            ui_.Text("Page0", "Hint5",
                     "Use the Boost Windows unique option and observe a real rise in operation "
                     "efficiency!"));
  const bool german = ui_.app.languageId == 2;
  for (const char* name : {"Label2a", "Label3a"}) {
    const bool used = name[5] == '2';
    Control& label = AddLabel(name, "", Rect{kBarLeft + (used ? 0 : 189), 140, 189, 16}, kBlack,
                              true, used ? Align::Left : Align::Right, false);
    label.font.points = german ? 8 : 9;
  }
  Control& frame = Add(ControlKind::ProgressFill, "ProgressBar1A", Rect{kBarLeft, 160, kBarFrame, 20});
  frame.fillColour = kBarBackground;
  frame.fillWidth = kBarFrame;
  Add(ControlKind::ProgressFill, "ProgressBar1B", Rect{kBarLeft, 160, kFullBar, 20});

  Control& link = Add(ControlKind::Link, "Label4b", Rect{kBarLeft, 198, 300, 16});
  link.text = ui_.Text("Page5", "DefragmentMemory", "Defragment memory") + "!";
  link.font.underline = true;
  link.font.bold = true;
  link.colour = kLinkBlue;
  link.cursor = CursorKind::Hand;
  link.onClick = [this] { DefragmentMemory(); };
  link.onMouseMove = [this] { WndImageMouseMove(); };
  Control& track = Add(ControlKind::ProgressFill, "ProgressBar2A", Rect{kBarLeft, 222, kBarFrame, 10});
  track.fillColour = kBarBackground;
  track.fillWidth = kBarFrame;
  track.visible = false;
  Add(ControlKind::ProgressFill, "ProgressBar2B", Rect{kBarLeft, 222, kBarFrame, 10}).visible = false;
  AddLabel("Label4a", "", Rect{kBarLeft, 240, kBarFrame, 16}, kSummaryRed, true, Align::Left, false)
      .visible = false;

  // The booster's two switches: picture, caption, state word, and the link below.
  const std::string captions[2] = {ui_.Text("Page5", "BoostLoad", "Turbix: current status"),
                                   ui_.Text("Page5", "BoostStartup", "Turbix autostartup is")};
  for (int row = 0; row < 2; ++row) {
    const int top = kFirstSwitchTop + row * kSwitchStep;
    const std::string image = "Image" + std::to_string(row + 1);
    const std::string label = "Label" + std::to_string(row + 5);
    const auto click = [this, row] { row == 0 ? BoosterClick() : AutostartClick(); };
    for (const char* which : {"b", "a"}) {
      Rect bounds = kSwitchPicture;
      bounds.top = top;
      Control& picture = Add(ControlKind::Image, image + which, bounds);
      picture.picture = ui_.Picture(which[0] == 'a' ? kOnPicture : kOffPicture);
      picture.cursor = CursorKind::Hand;
      picture.onClick = click;
      picture.onMouseMove = [this] { WndImageMouseMove(); };
    }
    Control& caption = AddLabel(label + "a", captions[row], Rect{kBarLeft + 50, top + 2, 250, 16},
                                kBlack, false, Align::Left, false);
    caption.font.points = 9;
    Control& state = AddLabel(label + "b", "", Rect{kBarLeft + 300, top + 2, 78, 16}, kTitlePlum,
                              true, Align::Left, false);
    state.font.points = 9;
    Control& switchLink = Add(ControlKind::Link, label + "c", Rect{kBarLeft + 50, top + 22, 328, 16});
    switchLink.font.underline = true;
    switchLink.colour = kLinkBlue;
    switchLink.cursor = CursorKind::Hand;
    switchLink.onClick = click;
    switchLink.onMouseMove = [this] { WndImageMouseMove(); };
  }

  AddNavButton(1, kBackLeft, ui_.Text("Buttons", "Back", "Back"), [this] { Button1Click(); });
  AddNavButton(2, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button2Click(); });
}

void MemoryPage::OnShow() {
  WizardPage::OnShow();
  RefreshMemInfo();
  ShowBoosterStates();
  BoostBusy = false;
}

void MemoryPage::CloseButtonClick() {
  if (Busy()) return;
  Close();
}

void MemoryPage::RefreshMemInfo() {
  Memory = ReadMemoryMb(ui_.app.system);
  Get("Label2a").text =
      ui_.Text("Page5", "UsedMemory", "Used memory") + " " + std::to_string(Memory.Used()) + " Mb";
  Get("Label3a").text =
      ui_.Text("Page5", "FreeMemory", "Free memory") + " " + std::to_string(Memory.free) + " Mb";
  Get("ProgressBar1B").fillWidth = UsageBarWidth(Memory);
  Invalidate();
}

std::string MemoryPage::BoosterPath() const {
  return WithBackslash(ui_.app.folders.program) + kBoosterProgram;
}

void MemoryPage::ShowBoosterStates() {
  const bool running = ui_.app.system.TopLevelWindowExists(kBoosterTitle);
  const bool autostart = ui_.app.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle);
  const std::string on = ui_.Text("Page5", "On", "On");
  const std::string off = ui_.Text("Page5", "Off", "Off");
  // The picture of the state in front: the other one is simply not shown.
  Get("Image1a").visible = running;
  Get("Image1b").visible = !running;
  Get("Label5b").text = running ? on : off;
  Get("Label5c").text = running ? ui_.Text("Page5", "DisableTurbix", "Disable Turbix !")
                                : ui_.Text("Page5", "RunTurbix", "Run Turbix!");
  Get("Image2a").visible = autostart;
  Get("Image2b").visible = !autostart;
  Get("Label6b").text = autostart ? on : off;
  Get("Label6c").text =
      autostart ? ui_.Text("Page5", "RemoveFromStartup", "Remove Turbix from stastup list!")
                : ui_.Text("Page5", "AddToStartup", "Add Turbix to startup list!");
  Invalidate();
}

void MemoryPage::BoosterClick() {
  if (BoostBusy) return;
  System& system = ui_.app.system;
  const auto running = [&system] { return system.TopLevelWindowExists(kBoosterTitle); };
  // The waits below pump messages: the page's other commands wait meanwhile.
  BoostBusy = true;
  if (running()) {
    ui_.host.SetCursor(CursorShape::Wait);
    if (system.AskTopLevelWindowToClose(kBoosterTitle))
      PumpUntil(ui_.host, kBoosterCloseWaitMs, [&] { return !running(); });
    ui_.host.SetCursor(CursorShape::Arrow);
  } else if (!ui_.app.files.FileExists(BoosterPath()) ||
             !system.StartProgram(BoosterPath(), ui_.app.folders.program)) {
    ui_.ShowMessage(ui_.Text("Page5", "BoosterNotStarted", "Turbix could not be started:") + " " +
                    BoosterPath());
  } else {
    // Its window comes up a moment after the start: the state shown must be true.
    PumpUntil(ui_.host, kBoosterStartWaitMs, running);
  }
  BoostBusy = false;
  ShowBoosterStates();
}

void MemoryPage::AutostartClick() {
  if (BoostBusy) return;
  RegistryAccess& registry = ui_.app.registry;
  if (registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle))
    registry.DeleteRegValue(RegRoot::CurrentUser, kRunKey, kBoosterTitle);
  else
    registry.WriteRegString(RegRoot::CurrentUser, kRunKey, kBoosterTitle, Quoted(BoosterPath()));
  ShowBoosterStates();
}

void MemoryPage::SetProgress(int width) {
  Get("ProgressBar2B").fillWidth = width;
  Invalidate();
}

void MemoryPage::DefragmentMemory() {
  if (BoostBusy) return;
  System& system = ui_.app.system;
  // Measured now, with the commit left: what cannot be told is not filled.
  MemoryFigures figures;
  const bool measured = system.QueryMemory(figures);
  const std::uint64_t reserve = BoostReserve(figures);
  const std::int64_t count = measured ? BoostBlockCount(figures) : 0;
  std::vector<void*> blocks(static_cast<std::size_t>(count), nullptr);
  UiHost& host = ui_.host;
  host.SetCursor(CursorShape::Wait);
  Get("Label4a").visible = false;
  Get("ProgressBar2A").visible = true;
  Get("ProgressBar2B").visible = true;
  SetProgress(0);
  host.ProcessMessages();
  for (int n : {1, 2}) Get("Button" + std::to_string(n) + "Label").colour = kCaptionGrey;
  const std::int64_t before = Memory.free;
  BoostBusy = true;
  std::int64_t shown = -1;
  for (void*& block : blocks) {
    host.ProcessMessages();
    block = nullptr;
  }
  // Every block is backed and zeroed by the platform. The filling ends early
  // when a block cannot be had, or when physical memory or commit is down to
  // the reserve (other programs keep taking memory meanwhile); what was
  // obtained is given back below.
  std::int64_t stopAt = count;
  for (std::int64_t i = 0; i < stopAt; ++i) {
    if (i > 0 && i % kRecheckBlocks == 0) {
      MemoryFigures now;
      if (!system.QueryMemory(now)) break;
      stopAt = std::min(stopAt, i + BlocksAboveReserve(now, reserve));
      if (i >= stopAt) break;
    }
    void* block = system.ObtainMemoryBlock(kBlockBytes);
    if (!block) break;
    blocks[static_cast<std::size_t>(i)] = block;
    const std::int64_t percent = RoundHalfEven(i * 100, count);
    if (percent != shown) {
      shown = percent;
      SetProgress(Get("ProgressBar2B").fillWidth + 2);
    }
    host.ProcessMessages();
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (void* block = blocks[static_cast<std::size_t>(i)]) system.ReleaseMemoryBlock(block);
    const std::int64_t percent = RoundHalfEven(i * 100, count);
    if (percent != shown) {
      shown = percent;
      SetProgress(static_cast<int>(RoundHalfEven(std::int64_t{Get("ProgressBar2B").fillWidth} * 10 + 17, 10)));
    }
    host.ProcessMessages();
  }
  blocks.clear();
  SetProgress(Get("ProgressBar2A").bounds.width);
  PumpUntil(host, 100, [] { return false; });  // the full bar stays a moment
  Get("ProgressBar2A").visible = false;
  Get("ProgressBar2B").visible = false;
  RefreshMemInfo();
  const std::int64_t released =
      Memory.total == 0 ? 0 : RoundHalfEven((std::int64_t{Memory.free} - before) * 100, Memory.total);
  ui_.app.results.MemoryReleasedPercent += static_cast<std::int32_t>(released);
  Control& result = Get("Label4a");
  result.text = std::to_string(released) + " " + ui_.Text("Page5", "Result", " % memory released!");
  result.visible = true;
  for (int n : {1, 2}) Get("Button" + std::to_string(n) + "Label").colour = kBlack;
  host.SetCursor(CursorShape::Arrow);
  host.ProcessMessages();
  BoostBusy = false;
  Invalidate();
}

}  // namespace korvane
