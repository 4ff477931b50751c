// The schedule window between the memory page and the results: whether and
// when Korvane starts by itself. It opens empty each time (nothing selected,
// the box off) and Apply hands what it shows to the task scheduler.
#pragma once

#include "aftercare/schedule.h"
#include "ui/skinned_form.h"

namespace korvane {

class ScheduleWindow final : public SkinnedForm {
 public:
  explicit ScheduleWindow(UiContext& ui) : SkinnedForm(ui, "ScheduleWindow", 350, 330, "Form7") {}

  void ScheduleCheckClick();
  void ScheduleBoxChange();
  void Button1Click();  // Apply
  void Button2Click() { Close(); }

  // The schedule as the controls show it.
  Schedule Shown() const;

 protected:
  const char* HelpTopic() const override { return "schedule.htm"; }
  void OnCreate() override;
};

}  // namespace korvane
