#include "aftercare/schedule_window.h"

#include <string>
#include <vector>

namespace korvane {

namespace {

constexpr int kDays = 7;

std::string DayCheckName(int n) { return "DayCheck" + std::to_string(n); }

// The check box's place by language: longer captions start further right.
Rect ScheduleCheckBounds(std::int32_t languageId) {
  switch (languageId) {
    case 2: return Rect{120, 90, 120, 17};  // German
    case 3: return Rect{140, 90, 100, 17};  // French
    case 4: return Rect{120, 90, 120, 17};  // Spanish
    case 6: return Rect{110, 90, 140, 17};  // Portuguese
    default: return Rect{80, 90, 200, 17};
  }
}

PickedTime Picked(const DateTime& t) {
  return PickedTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

}  // namespace

void ScheduleWindow::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Schedule", "Schedule", "Schedule"), Rect{15, 11, 320, 20});
  AddLabel("InfoLabel",
           ui_.Text("Schedule", "Message1",
                    "You need not even manually start the application - preset time startup is "
                    "available."),
           Rect{20, 48, 310, 32}, kTextGrey, false, Align::Center, true);

  Control& check = Add(ControlKind::CheckBox, "ScheduleCheck",
                       ScheduleCheckBounds(ui_.app.languageId));
  check.text = ui_.Text("Schedule", "Enable schedule", "Enable schedule");
  check.colour = kTextGrey;
  check.onClick = [this] { ScheduleCheckClick(); };

  Control& box = Add(ControlKind::FixedList, "ScheduleBox", Rect{80, 116, 190, 21});
  box.items = {ui_.Text("Schedule", "System startup", "System startup"),
               ui_.Text("Schedule", "Once", "Once"), ui_.Text("Schedule", "Daily", "Daily"),
               ui_.Text("Schedule", "Weekly", "Weekly")};
  box.colour = kTextGrey;
  box.onChange = [this] { ScheduleBoxChange(); };

  const DateTime now = ui_.app.system.LocalTime();
  AddLabel("Label1", "@", Rect{80, 150, 16, 18}, kTextGrey, true, Align::Left, false);
  Add(ControlKind::TimePicker, "TimeBox", Rect{100, 147, 110, 22}).picked = Picked(now);

  static constexpr TextId kDayTexts[kDays] = {
      TextId{"Schedule", "Day1", "Sunday"},   TextId{"Schedule", "Day2", "Monday"},
      TextId{"Schedule", "Day3", "Tuesday"},  TextId{"Schedule", "Day4", "Wednesday"},
      TextId{"Schedule", "Day5", "Thursday"}, TextId{"Schedule", "Day6", "Friday"},
      TextId{"Schedule", "Day7", "Saturday"}};
  // The day boxes fit their captions, in centred rows under the time.
  std::vector<Control*> row;
  int rowWidth = 0, top = 180;
  const auto placeRow = [&] {
    int left = (Width() - rowWidth) / 2;
    for (Control* day : row) {
      day->bounds.left = left;
      day->bounds.top = top;
      left += day->bounds.width;
    }
    row.clear();
    rowWidth = 0;
    top += 22;
  };
  for (int i = 0; i < kDays; ++i) {
    Control& day = Add(ControlKind::CheckBox, DayCheckName(i + 1), Rect{0, 0, 0, 17});
    day.text = ui_.Text(kDayTexts[i]);
    day.colour = kTextGrey;
    day.visible = false;  // under the date picker until a kind hides it
    day.bounds.width = ui_.host.TextWidth(day.font, day.text) + 26;
    if (!row.empty() && rowWidth + day.bounds.width > Width() - 40) placeRow();
    row.push_back(&day);
    rowWidth += day.bounds.width;
  }
  placeRow();
  Add(ControlKind::DatePicker, "DateBox", Rect{60, 184, 230, 22}).picked = Picked(now);

  AddSkinButton(1, 45, 262, ui_.Text("Buttons", "Apply", "Apply"), [this] { Button1Click(); });
  AddSkinButton(2, 185, 262, ui_.Text("Buttons", "Close", "Close"), [this] { Button2Click(); });
}

void ScheduleWindow::ScheduleCheckClick() {
  const bool on = Get("ScheduleCheck").checked;
  Get("ScheduleBox").enabled = on;
  Get("TimeBox").enabled = on;
  Get("DateBox").enabled = on;
  for (int n = 1; n <= kDays; ++n) Get(DayCheckName(n)).enabled = on;
  Invalidate();
}

void ScheduleWindow::ScheduleBoxChange() {
  const int kind = Get("ScheduleBox").selectedIndex;
  const bool once = kind == static_cast<int>(ScheduleKind::Once);
  const bool weekly = kind == static_cast<int>(ScheduleKind::Weekly);
  const bool timed = once || weekly || kind == static_cast<int>(ScheduleKind::Daily);
  // The date picker lies over the day boxes: they show where it does not.
  Get("DateBox").visible = once;
  for (int n = 1; n <= kDays; ++n) {
    Control& day = Get(DayCheckName(n));
    day.visible = !once;
    day.enabled = weekly;
  }
  Get("Label1").enabled = timed;
  Get("TimeBox").enabled = timed;
  Invalidate();
}

Schedule ScheduleWindow::Shown() const {
  Schedule s;
  s.enabled = Find("ScheduleCheck")->checked;
  const int index = Find("ScheduleBox")->selectedIndex;
  s.kind = index >= 0 && index <= 3 ? static_cast<ScheduleKind>(index) : ScheduleKind::None;
  const PickedTime& date = Find("DateBox")->picked;
  const PickedTime& time = Find("TimeBox")->picked;
  s.at = DateTime{date.year, date.month, date.day, time.hour, time.minute, time.second};
  for (int i = 0; i < kDays; ++i)
    s.days[static_cast<std::size_t>(i)] = Find(DayCheckName(i + 1))->checked;
  return s;
}

namespace {

bool AnyDay(const Schedule& s) {
  for (const bool day : s.days)
    if (day) return true;
  return false;
}

}  // namespace

void ScheduleWindow::Button1Click() {
  const Schedule schedule = Shown();
  if (schedule.kind == ScheduleKind::Weekly && !AnyDay(schedule)) {
    ui_.ShowMessage(ui_.Text("Schedule", "Message2", "Select day(s) for schedule!"));
    return;
  }
  // An enabled schedule with no kind, or a single run already past, would be
  // stored as set and never start anything.
  if (schedule.enabled && schedule.kind == ScheduleKind::None) {
    ui_.ShowMessage(ui_.Text("Schedule", "NoKind", "Select when Korvane should start!"));
    return;
  }
  const auto past = [&] {
    return schedule.enabled && schedule.kind == ScheduleKind::Once &&
           !Earlier(ui_.app.system.LocalTime(), schedule.at);
  };
  const auto sayPast = [&] {
    ui_.ShowMessage(ui_.Text("Schedule", "Past", "Choose a date and time in the future!"));
  };
  if (past()) return sayPast();
  if (!ui_.Ask(ui_.Text("Page4", "Message1", "Apply these settings?"))) return;
  // The moment may have gone by while the question was open.
  if (past()) return sayPast();

  const ScheduleOutcome outcome = ApplySchedule(ui_.app, schedule);
  if (!outcome.done) {
    const std::string reason =
        schedule.enabled
            ? ui_.Text("Schedule", "SetFailed", "The schedule could not be set:")
            : ui_.Text("Schedule", "OffFailed", "The scheduled start could not be removed:");
    ui_.ShowMessage(reason + " " + outcome.error);
    return;
  }
  ui_.ShowMessage(schedule.enabled
                      ? ui_.Text("Schedule", "Set", "Korvane will start at the chosen times.")
                      : ui_.Text("Schedule", "Off", "Korvane will not start by itself."));
}

}  // namespace korvane
