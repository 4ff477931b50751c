#include "aftercare/schedule.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/language.h"
#include "core/settings.h"

namespace korvane {

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Two(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string DateText(const DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string TimeText(const DateTime& t) {
  return Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second);
}

// Local time without a zone: the scheduler keeps it in the user's time zone.
std::string Boundary(const DateTime& date, const DateTime& time) {
  return "<StartBoundary>" + DateText(date) + "T" + TimeText(time) + "</StartBoundary>";
}

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

DateTime CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  DateTime date;
  date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

// The date `offset` days after `date`, at the time of day of `time`.
DateTime DayAt(const DateTime& date, int offset, const DateTime& time) {
  DateTime at = CivilFromDays(DaysFromCivil(date.year, date.month, date.day) + offset);
  at.hour = time.hour;
  at.minute = time.minute;
  at.second = time.second;
  return at;
}

// 0 for Sunday.
int WeekDay(const DateTime& date) {
  const std::int64_t days = DaysFromCivil(date.year, date.month, date.day);
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

std::string Trigger(const Schedule& s, const TaskTarget& target, const DateTime& now) {
  const DateTime first = FirstRun(s, now);
  switch (s.kind) {
    case ScheduleKind::SystemStartup:
      // Started at log-on, not at boot: the wizard needs the user's desktop.
      return "<LogonTrigger><Enabled>true</Enabled><UserId>" + Escaped(target.userSid) +
             "</UserId></LogonTrigger>";
    case ScheduleKind::Once:
      return "<TimeTrigger>" + Boundary(first, first) + "<Enabled>true</Enabled></TimeTrigger>";
    case ScheduleKind::Daily:
      return "<CalendarTrigger>" + Boundary(first, first) +
             "<Enabled>true</Enabled><ScheduleByDay><DaysInterval>1</DaysInterval>"
             "</ScheduleByDay></CalendarTrigger>";
    case ScheduleKind::Weekly: {
      std::string days;
      for (int i = 0; i < 7; ++i)
        if (s.days[static_cast<std::size_t>(i)]) days += "<" + std::string(kDayNames[i]) + " />";
      return "<CalendarTrigger>" + Boundary(first, first) +
             "<Enabled>true</Enabled><ScheduleByWeek><DaysOfWeek>" + days +
             "</DaysOfWeek><WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>";
    }
    case ScheduleKind::None:
      break;
  }
  return {};
}

}  // namespace

bool Earlier(const DateTime& a, const DateTime& b) {
  const auto key = [](const DateTime& t) {
    return std::array<int, 6>{t.year, t.month, t.day, t.hour, t.minute, t.second};
  };
  return key(a) < key(b);
}

DateTime FirstRun(const Schedule& schedule, const DateTime& now) {
  switch (schedule.kind) {
    case ScheduleKind::Once:
      return schedule.at;
    case ScheduleKind::Daily:
    case ScheduleKind::Weekly:
      // A start boundary in the past would count today's run as missed and
      // start the wizard the moment the task is registered.
      for (int offset = 0; offset <= 7; ++offset) {
        const DateTime day = DayAt(now, offset, schedule.at);
        const bool ticked = schedule.kind == ScheduleKind::Daily ||
                            schedule.days[static_cast<std::size_t>(WeekDay(day))];
        if (ticked && Earlier(now, day)) return day;
      }
      break;
    case ScheduleKind::SystemStartup:
    case ScheduleKind::None:
      break;
  }
  return now;
}

std::string ScheduleTaskXml(const Schedule& schedule, const TaskTarget& target,
                            const DateTime& now) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <RegistrationInfo>\n"
      "    <Author>" + Escaped(target.author) + "</Author>\n"
      "    <Description>Starts Korvane at the times chosen in its schedule.</Description>\n"
      "  </RegistrationInfo>\n"
      "  <Triggers>\n"
      "    " + Trigger(schedule, target, now) + "\n"
      "  </Triggers>\n"
      "  <Principals>\n"
      "    <Principal id=\"Author\">\n"
      "      <UserId>" + Escaped(target.userSid) + "</UserId>\n"
      // A window needs the user's own session: run only while they are logged on.
      "      <LogonType>InteractiveToken</LogonType>\n"
      "      <RunLevel>" + (target.highest ? "HighestAvailable" : "LeastPrivilege") + "</RunLevel>\n"
      "    </Principal>\n"
      "  </Principals>\n"
      "  <Settings>\n"
      "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
      // A run missed while the computer was off comes when it is next on.
      "    <StartWhenAvailable>true</StartWhenAvailable>\n"
      // The wizard waits for the user; it is never stopped for taking long.
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
      "    <Enabled>true</Enabled>\n"
      "  </Settings>\n"
      "  <Actions Context=\"Author\">\n"
      "    <Exec>\n"
      "      <Command>" + Escaped(target.program) + "</Command>\n"
      "      <WorkingDirectory>" + Escaped(target.folder) + "</WorkingDirectory>\n"
      "    </Exec>\n"
      "  </Actions>\n"
      "</Task>\n";
  return xml;
}

void StoreSchedule(RegistryAccess& registry, const Schedule& schedule) {
  std::uint32_t days = 0;
  for (std::size_t i = 0; i < 7; ++i)
    if (schedule.days[i]) days |= 1u << i;
  constexpr RegRoot kUser = RegRoot::CurrentUser;
  registry.WriteRegBool(kUser, kSettingsKey, setting::kScheduleEnabled, schedule.enabled);
  registry.WriteRegValue(kUser, kSettingsKey, setting::kScheduleKind,
                         MakeRegDword(static_cast<std::uint32_t>(schedule.kind)));
  registry.WriteRegString(kUser, kSettingsKey, setting::kScheduleTime, TimeText(schedule.at));
  registry.WriteRegString(kUser, kSettingsKey, setting::kScheduleDate, DateText(schedule.at));
  registry.WriteRegValue(kUser, kSettingsKey, setting::kScheduleDays, MakeRegDword(days));
}

ScheduleOutcome ApplySchedule(AppContext& app, const Schedule& schedule) {
  ScheduleOutcome outcome;
  // Without the account the task could neither be named as this user's own
  // nor run as them.
  const std::string sid = app.system.UserSid();
  if (sid.empty()) {
    outcome.error = ReadText(app, "Schedule", "NoAccount",
                             "Windows did not tell which user account this is.");
    return outcome;
  }
  const std::string name = ScheduleTaskName(sid);
  if (schedule.enabled) {
    TaskTarget target;
    target.program = app.system.ModuleFileName();
    if (target.program.empty()) target.program = app.folders.program + "Korvane.exe";
    target.folder = app.folders.program;
    target.author = app.system.UserName();
    target.userSid = sid;
    target.highest = app.system.IsElevated();
    outcome.done = app.system.RegisterTask(
        name, ScheduleTaskXml(schedule, target, app.system.LocalTime()), outcome.error);
  } else {
    outcome.done = app.system.DeleteTask(name, outcome.error);
  }
  if (outcome.done) StoreSchedule(app.registry, schedule);
  return outcome;
}

}  // namespace korvane
