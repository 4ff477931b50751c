// The results window at the end of a completed wizard: what the run fixed,
// cleaned and released, and a link that writes a recommendation letter.
#pragma once

#include <cstdint>
#include <string>

#include "ui/skinned_form.h"

namespace korvane {

// " (300 Kb) " below one MiB, " (3 Mb) " from one MiB on; whole units,
// the remainder dropped.
std::string CleanedSizeText(std::int64_t cleanedBytes);

class ResultsWindow final : public SkinnedForm {
 public:
  explicit ResultsWindow(UiContext& ui) : SkinnedForm(ui, "ResultsWindow", 350, 330, "Form7") {}

  void FriendLabel2Click();
  void Button1Click() { Close(); }

 protected:
  const char* HelpTopic() const override { return "results.htm"; }
  // The texts are composed here, once, from the run's counters as they stand.
  void OnCreate() override;
};

}  // namespace korvane
