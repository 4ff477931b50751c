#include "startup/update_window.h"

#include <algorithm>

namespace korvane {
namespace {

constexpr Rect kGauge{15, 108, 300, 12};

}  // namespace

UpdateWindow::UpdateWindow(UiContext& ui, Network& network)
    : SkinnedForm(ui, "UpdateWindow", 330, 170, "Form9"), network_(network) {}

void UpdateWindow::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Update", "Update", "Update"), Rect{15, 11, 300, 20});
  const std::string host = UpdateServerFrom(ui_.app.registry).host;
  AddLabel("InfoLabel1", ui_.Text("Update", "Connect", "Connect to") + " " + host, Rect{15, 44, 300, 16},
           kTextGrey, true, Align::Left, false);
  AddLabel("InfoLabel2", ui_.Text("Update", "Please wait", "Please wait") + "...",
           Rect{15, 66, 300, 32}, kTextGrey, false, Align::Left, true);
  Control& track = Add(ControlKind::ProgressFill, "ProgressTrack", kGauge);
  track.fillWidth = kGauge.width;
  track.fillColour = Rgb{220, 216, 226};
  Control& bar = Add(ControlKind::ProgressFill, "ProgressBar", kGauge);
  bar.fillWidth = 0;
  AddSkinButton(1, (Width() - kButtonWidth) / 2, 130, ui_.Text("Buttons", "Stop", "Stop"),
                [this] { Button1Click(); });
}

bool UpdateWindow::IsDragPoint(int, int screenY) const {
  const Control* info = Find("InfoLabel1");
  return info && screenY < position.top + info->bounds.top;
}

void UpdateWindow::RunUpdate(bool& startupBusy) {
  // The page's busy flag is set only once the list is in; a second press of
  // Update while connecting must not start a run inside this one.
  if (running_) return;
  running_ = true;
  // The server may have been named since the window was made: say the one asked.
  Get("InfoLabel1").text = ui_.Text("Update", "Connect", "Connect to") + " " +
                           UpdateServerFrom(ui_.app.registry).host;
  report_ = ::korvane::RunUpdate(ui_.app, network_, *this, startupBusy, options);
  running_ = false;
}

void UpdateWindow::ShowWindow() {
  ui_.host.Show(*this);
  ui_.host.RaiseToTop(*this);
  Invalidate();
}

void UpdateWindow::SetStatus(std::string_view text) {
  Get("InfoLabel2").text = std::string(text);
  Invalidate();
}

void UpdateWindow::SetGauge(int percent) {
  percent_ = std::clamp(percent, 0, 100);
  Get("ProgressBar").fillWidth = kGauge.width * percent_ / 100;
  Invalidate();
}

}  // namespace korvane
