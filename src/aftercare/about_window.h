// The product's name, version and the two ways to reach the maker; opened by
// the welcome page's info button.
#pragma once

#include "ui/skinned_form.h"

namespace korvane {

class AboutWindow final : public SkinnedForm {
 public:
  explicit AboutWindow(UiContext& ui) : SkinnedForm(ui, "AboutWindow", 350, 330, "Form7") {}

  void InternetLabel2Click();
  void MailLabel2Click();
  void Button1Click() { Close(); }

 protected:
  void OnCreate() override;
};

}  // namespace korvane
