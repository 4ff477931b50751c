// Shown at the end of a run (unless switched off): an invitation to write to
// the maker, with the newsletter link and a do-not-show-again box.
#pragma once

#include "ui/skinned_form.h"

namespace korvane {

inline constexpr Rgb kMaroon{128, 0, 0};

class FeedbackWindow final : public SkinnedForm {
 public:
  explicit FeedbackWindow(UiContext& ui) : SkinnedForm(ui, "FeedbackWindow", 350, 330, "Form7") {}

  void Label4Click();           // mail to the support mailbox
  void Label6Click();           // the product's web page
  void SubscribeButtonClick();  // the newsletter page; also SubscribeLabel
  // Close; a ticked box switches the window off from the next run on.
  void Button1Click();

 protected:
  void OnCreate() override;
};

}  // namespace korvane
