// A small skinned window for the renderer's end-to-end run: cut corners, a drag
// strip, a label that acts as a button, a check box, Esc to close. It prints
// every change of state on its own line so the driving script can follow it.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/form.h"
#include "ui/region.h"
#include "ui/win32/win32_host.h"

namespace korvane {
namespace {

constexpr Rgb kStrip{226, 214, 232};
constexpr Rgb kButtonFace{204, 204, 222};
constexpr Rgb kButtonEdge{140, 140, 170};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Pair(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }

// The window picture: white outside rounded corners (the key colour, also at
// (1, 1)), a plum outline, a tinted title strip.
std::shared_ptr<const Bitmap> MakeSkin(int w, int h) {
  auto skin = std::make_shared<Bitmap>(w, h, kWindowColour);
  constexpr int radius = 10;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = x < radius ? radius : (x >= w - radius ? w - 1 - radius : x);
      const int cy = y < radius ? radius : (y >= h - radius ? h - 1 - radius : y);
      const double d = std::hypot(x - cx, y - cy);
      if (d > radius) {
        skin->SetPixel(x, y, kWhite);
      } else if (d > radius - 1.5 || x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        skin->SetPixel(x, y, kTitlePlum);
      } else if (y < 40) {
        skin->SetPixel(x, y, kStrip);
      }
    }
  }
  return skin;
}

std::shared_ptr<const Bitmap> MakeButton(int w, int h) {
  auto button = std::make_shared<Bitmap>(w, h, kButtonFace);
  for (int x = 0; x < w; ++x) {
    button->SetPixel(x, 0, kButtonEdge);
    button->SetPixel(x, h - 1, kButtonEdge);
  }
  for (int y = 0; y < h; ++y) {
    button->SetPixel(0, y, kButtonEdge);
    button->SetPixel(w - 1, y, kButtonEdge);
  }
  return button;
}

class SmokeForm final : public Form {
 public:
  explicit SmokeForm(UiHost& host) : Form(host, "SmokeForm", 330, 170) {}

  bool IsDragPoint(int, int screenY) const override { return screenY < position.top + 40; }

 protected:
  void OnCreate() override {
    caption = "Korvane UI smoke";
    auto skin = MakeSkin(Width(), Height());
    region = RegionFromBitmap(*skin, 5);
    Control& image = Add(ControlKind::Image, "WndImage", {0, 0, Width(), Height()});
    image.picture = skin;
    image.onMouseMove = [this] { Get("Button1Label").colour = kBlack; };

    Control& title = Add(ControlKind::Label, "WndLabel", {14, 10, 250, 20});
    title.text = "Korvane UI smoke";
    title.font = Font{"Verdana", 9, true, false};
    title.colour = kTitlePlum;

    Control& state = Add(ControlKind::Label, "StateLabel", {20, 50, 290, 20});
    state.text = "State: off";
    state.font = Font{"Arial", 10, false, false};
    state.colour = kTextGrey;
    state.align = Align::Center;
    Control& bar = Add(ControlKind::ProgressFill, "StateBar", {20, 74, 290, 8});
    bar.fillColour = kTitlePlum;

    Add(ControlKind::Image, "Button1A", {105, 92, 120, 30}).picture = MakeButton(120, 30);
    Control& button = Add(ControlKind::Label, "Button1Label", {105, 92, 120, 30});
    button.text = "Toggle";
    button.font = Font{"Verdana", 8, true, false};
    button.align = Align::Center;
    button.cursor = CursorKind::Hand;
    button.onClick = [this] { Toggle(); };
    button.onMouseMove = [this] { Get("Button1Label").colour = kTitlePlum; };

    Control& check = Add(ControlKind::CheckBox, "CheckBox1", {20, 136, 160, 20});
    check.text = "Remember this";
    check.onChange = [this] { Say(Get("CheckBox1").checked ? "check 1" : "check 0"); };

    // Reports where the window is whenever that changes (dragging moves it).
    AddTimer("PlaceTimer", 100, [this] {
      if (position.left == reported_.left && position.top == reported_.top) return;
      reported_ = position;
      Say("position " + Pair(position.left, position.top));
    });
  }

  void OnShow() override {
    reported_ = position;
    Say("shown " + Pair(position.left, position.top));
    EnableTimer("PlaceTimer", true);
  }

  void OnKeyDown(int key) override {
    if (key == kKeyEscape) Close();
  }

 private:
  void Toggle() {
    on_ = !on_;
    Get("StateLabel").text = on_ ? "State: on" : "State: off";
    Get("StateBar").fillWidth = on_ ? 290 : 0;
    Say(on_ ? "state on" : "state off");
  }

  bool on_ = false;
  ScreenPosition reported_;
};

}  // namespace
}  // namespace korvane

int main() {
  korvane::Win32UiHost host;
  korvane::SmokeForm form(host);
  form.Create();
  host.ShowModal(form);
  korvane::Say("closed");
  return 0;
}
