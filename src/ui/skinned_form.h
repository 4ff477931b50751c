// The shared frame of every window: bitmap background and shape, a title, a
// drag strip, skinned buttons that light up under the mouse, Esc and help.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/ui_context.h"

namespace korvane {

inline constexpr int kDefaultBorder = 5;
inline constexpr int kDragStrip = 40;
inline constexpr int kButtonWidth = 120;
inline constexpr int kButtonHeight = 30;

class SkinnedForm : public Form {
 public:
  SkinnedForm(UiContext& ui, std::string name, int width, int height,
              std::string backgroundResource, int borderWidth = kDefaultBorder);

  // The button's lit state is only the visibility of its two images.
  bool ButtonLit(int n) const;

  // Hover rules, also run by the renderer through the controls' mouse handlers.
  void ButtonMouseMove(int n);
  void WndImageMouseMove();

  bool IsDragPoint(int screenX, int screenY) const override;

 protected:
  // Loads the background into WndImage and shapes the window; the first step of
  // every creation handler.
  void SetUpSkin();
  // The title in the top strip (Verdana bold, plum).
  Control& AddTitle(std::string name, std::string text, Rect bounds);
  // Button n: ButtonNA (normal, visible), ButtonNB (lit, hidden), ButtonNLabel.
  // A click on any of the three runs onClick; a move over any, the hover rule.
  void AddSkinButton(int n, int left, int top, std::string caption, std::function<void()> onClick,
                     const char* normal = "Button120x30A", const char* lit = "Button120x30B");
  // A small 17x16 image button with a hand cursor (HelpButton, CloseButton, InfoButton).
  Control& AddSmallButton(std::string name, const char* resource, int left, int top,
                          std::function<void()> onClick);
  Control& AddLabel(std::string name, std::string text, Rect bounds, Rgb colour = kTextGrey,
                    bool bold = false, Align align = Align::Left, bool wordWrap = true);

  // Buttons that do nothing while busy neither light up nor reset (the Stop
  // button keeps reacting): pages override this.
  virtual bool ButtonReactsToHover(int n) const;

  // Opens the help file at this window's page, or says it is missing.
  void Help();
  // The window's page inside the help file; a window without its own page
  // falls back on the file's start page.
  virtual const char* HelpTopic() const { return "welcome.htm"; }

  // Esc closes; pages and the welcome page add F1 and Enter.
  void OnKeyDown(int key) override;

  UiContext& ui_;
  int borderWidth_;
  std::string backgroundResource_;
  int dragHeight_ = kDragStrip;
  // When set, drags only left of this client x (a window's small buttons).
  std::function<int()> dragRightLimit_;
  // The undo manager's buttons swap images only; their labels keep their colour.
  bool labelColourOnHover_ = true;
  Rgb buttonLabelColour_ = kBlack;
  std::vector<int> buttons_;
};

}  // namespace korvane
