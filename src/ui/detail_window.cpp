#include "ui/detail_window.h"

namespace korvane {

void DetailWindow::OnCreate() {
  SetUpSkin();
  AddTitle("WndLabel", ui_.Text("Page3", "DetailInfo", "Detail info"), Rect{15, 11, 400, 20});
  Control& list = Add(ControlKind::TextBox, "DetailList", Rect{15, 40, 470, 410});
  list.font.points = 7;
  list.wordWrap = false;
  AddSkinButton(1, 235, 458, ui_.Text("Buttons", "Clean", "Clean"), [this] { Button1Click(); });
  for (const char* part : {"Button1A", "Button1B", "Button1Label"}) Get(part).visible = false;
  AddSkinButton(2, 365, 458, ui_.Text("Buttons", "Close", "Close"), [this] { Button2Click(); });
}

void DetailWindow::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  Get("DetailList").text = std::move(text);
  Invalidate();
}

}  // namespace korvane
