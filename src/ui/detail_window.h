// The detail window: a list of lines (problems found, files to clean) in a
// read-only text box, shown for one look and released right after it closes.
#pragma once

#include <string>
#include <vector>

#include "ui/skinned_form.h"

namespace korvane {

class DetailWindow final : public SkinnedForm {
 public:
  explicit DetailWindow(UiContext& ui) : SkinnedForm(ui, "DetailWindow", 500, 500, "Form1") {}

  // One line per row, in the order given.
  void SetLines(const std::vector<std::string>& lines);

  void Button1Click() { Close(); }  // the hidden "Clean" button closes as well
  void Button2Click() { Close(); }

 protected:
  const char* HelpTopic() const override { return "details.htm"; }
  void OnCreate() override;
  // The hidden button must not come back when the mouse crosses the background.
  bool ButtonReactsToHover(int n) const override { return n != 1; }
};

}  // namespace korvane
