/*
 * Builds bitmap-skinned windows: a full-size background image whose bitmap also sets the window's
 * shape, labels, small image buttons, and numbered skin buttons made of two stacked images and a
 * label. Hover is modelled only by visibility. ButtonMouseMove first resets every lit button and
 * then lights its own. Moves over the background, labels or small buttons call WndImageMouseMove,
 * which unlights everything. Subclasses call SetUpSkin first when they are created, then add their
 * controls. Pages can override ButtonReactsToHover and HelpTopic.
 */
#include "ui/skinned_form.h"

#include <algorithm>

#include "ui/region.h"

namespace korvane {
namespace {

std::string ButtonPart(int n, const char* part) { return "Button" + std::to_string(n) + part; }

}  // namespace

SkinnedForm::SkinnedForm(UiContext& ui, std::string name, int width, int height,
                         std::string backgroundResource, int borderWidth)
    : Form(ui.host, std::move(name), width, height),
      ui_(ui),
      borderWidth_(borderWidth),
      backgroundResource_(std::move(backgroundResource)) {
  caption = "Korvane Demo";
}

void SkinnedForm::SetUpSkin() {
  // The background covers the whole client area, and the window shape is taken from its picture.
  Control& image = Add(ControlKind::Image, "WndImage", Rect{0, 0, Width(), Height()});
  image.picture = ui_.Picture(backgroundResource_);
  image.onMouseMove = [this] { WndImageMouseMove(); };
  // A missing resource gives an empty bitmap, and RegionFromBitmap then returns an empty region.
  region = RegionFromBitmap(*image.picture, borderWidth_);
}

Control& SkinnedForm::AddTitle(std::string name, std::string text, Rect bounds) {
  Control& title = AddLabel(std::move(name), std::move(text), bounds, kTitlePlum, true,
                            Align::Left, false);
  title.font.face = "Verdana";
  title.font.points = 10;
  return title;
}

Control& SkinnedForm::AddLabel(std::string name, std::string text, Rect bounds, Rgb colour,
                               bool bold, Align align, bool wordWrap) {
  Control& label = Add(ControlKind::Label, std::move(name), bounds);
  label.text = std::move(text);
  label.colour = colour;
  label.font.bold = bold;
  label.align = align;
  label.wordWrap = wordWrap;
  // Labels pass mouse moves to the background, as a transparent label would.
  label.onMouseMove = [this] { WndImageMouseMove(); };
  return label;
}

void SkinnedForm::AddSkinButton(int n, int left, int top, std::string caption,
                                std::function<void()> onClick, const char* normal,
                                const char* lit) {
  const Rect bounds{left, top, kButtonWidth, kButtonHeight};
  // The callback is shared, so all three controls of the button run the same function. An empty
  // function is allowed and is checked when a click arrives.
  auto click = std::make_shared<std::function<void()>>(std::move(onClick));
  const auto wire = [this, n, click](Control& control) {
    control.cursor = CursorKind::Hand;
    control.onClick = [click] {
      if (*click) (*click)();
    };
    control.onMouseMove = [this, n] { ButtonMouseMove(n); };
  };
  Control& a = Add(ControlKind::Image, ButtonPart(n, "A"), bounds);
  a.picture = ui_.Picture(normal);
  wire(a);
  Control& b = Add(ControlKind::Image, ButtonPart(n, "B"), bounds);
  b.picture = ui_.Picture(lit);
  b.visible = false;
  wire(b);
  Control& label = Add(ControlKind::Label, ButtonPart(n, "Label"), bounds);
  label.text = std::move(caption);
  label.font = Font{"Verdana", 8, true, false};
  // A caption a point too wide for its button (translations) gets 7 pt.
  if (ui_.host.TextWidth(label.font, label.text) > kButtonWidth - 2) label.font.points = 7;
  label.colour = buttonLabelColour_;
  label.align = Align::Center;
  wire(label);
  // The button numbers listed here are the only ones WndImageMouseMove resets.
  buttons_.push_back(n);
}

Control& SkinnedForm::AddSmallButton(std::string name, const char* resource, int left, int top,
                                     std::function<void()> onClick) {
  Control& button = Add(ControlKind::Image, std::move(name), Rect{left, top, 17, 16});
  button.picture = ui_.Picture(resource);
  button.cursor = CursorKind::Hand;
  button.onClick = std::move(onClick);
  button.onMouseMove = [this] { WndImageMouseMove(); };
  return button;
}

bool SkinnedForm::ButtonLit(int n) const {
  // An unknown button number finds no control and reads as unlit.
  const Control* b = Find(ButtonPart(n, "B"));
  return b && b->visible;
}

bool SkinnedForm::ButtonReactsToHover(int) const { return true; }

void SkinnedForm::ButtonMouseMove(int n) {
  // Moving again over a lit button does nothing, which avoids repeated invalidation.
  if (!ButtonReactsToHover(n) || ButtonLit(n)) return;
  // Unlights the other reacting buttons first, so at most one reacting button is lit at a time.
  WndImageMouseMove();
  Get(ButtonPart(n, "B")).visible = true;
  Get(ButtonPart(n, "A")).visible = false;
  if (labelColourOnHover_) Get(ButtonPart(n, "Label")).colour = kTitlePlum;
  Invalidate();
}

void SkinnedForm::WndImageMouseMove() {
  bool changed = false;
  for (int n : buttons_) {
    Control& a = Get(ButtonPart(n, "A"));
    // Skips buttons that are already unlit and buttons that currently ignore hover, so a button
    // lit while busy stays lit.
    if (a.visible || !ButtonReactsToHover(n)) continue;
    a.visible = true;
    Get(ButtonPart(n, "B")).visible = false;
    if (labelColourOnHover_) Get(ButtonPart(n, "Label")).colour = buttonLabelColour_;
    changed = true;
  }
  if (changed) Invalidate();
}

bool SkinnedForm::IsDragPoint(int screenX, int screenY) const {
  // The strip is measured down from the window's top edge. For example, with position.top = 100
  // and dragHeight_ = 40, only a screenY below 140 can start a drag.
  if (!(screenY < position.top + dragHeight_)) return false;
  // The limit is in client coordinates and is shifted by the window's left edge. With
  // position.left = 200 and a limit of 300, only a screenX below 500 drags.
  return !dragRightLimit_ || screenX < position.left + dragRightLimit_();
}

void SkinnedForm::Help() {
  const std::string path = ui_.app.folders.program + "Korvane.chm";
  // When the help file is missing, the message goes through ShowMessage, which shows nothing
  // before the information dialog exists.
  if (ui_.app.files.FileExists(path)) {
    ui_.shell.OpenHelp(path, HelpTopic());
    return;
  }
  ui_.ShowMessage(ui_.Text("Messages", "HelpNotFound", "Help file not found !"));
}

void SkinnedForm::OnKeyDown(int key) {
  // Any key other than Esc is ignored here, and subclasses add their own keys.
  if (key == kKeyEscape) Close();
}

}  // namespace korvane
