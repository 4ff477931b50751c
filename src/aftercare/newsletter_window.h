// Shown at the end of a run when the feedback window, which carries its own
// newsletter link, is switched off: the newsletter offer alone.
#pragma once

#include "ui/skinned_form.h"

namespace korvane {

inline constexpr Rgb kNewsletterText{57, 108, 129};

class NewsletterWindow final : public SkinnedForm {
 public:
  explicit NewsletterWindow(UiContext& ui)
      : SkinnedForm(ui, "NewsletterWindow", 320, 270, "Newsletter") {}

  // The newsletter page; the window stays open.
  void Button1Click();
  // Close; a ticked box switches the window off from the next run on.
  void Button2Click();
  void Label3Click();  // the product's web page

 protected:
  void OnCreate() override;
};

}  // namespace korvane
