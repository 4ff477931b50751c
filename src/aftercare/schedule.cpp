#include "aftercare/schedule.h"

#include <cstdio>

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

std::string Trigger(const Schedule& s, const TaskTarget& target, const DateTime& today) {
  switch (s.kind) {
    case ScheduleKind::SystemStartup:
      // Started at log-on, not at boot: the wizard needs the user's desktop.
      return "<LogonTrigger><Enabled>true</Enabled><UserId>" + Escaped(target.user) +
             "</UserId></LogonTrigger>";
    case ScheduleKind::Once:
      return "<TimeTrigger>" + Boundary(s.at, s.at) + "<Enabled>true</Enabled></TimeTrigger>";
    case ScheduleKind::Daily:
      return "<CalendarTrigger>" + Boundary(today, s.at) +
             "<Enabled>true</Enabled><ScheduleByDay><DaysInterval>1</DaysInterval>"
             "</ScheduleByDay></CalendarTrigger>";
    case ScheduleKind::Weekly: {
      std::string days;
      for (int i = 0; i < 7; ++i)
        if (s.days[static_cast<std::size_t>(i)]) days += "<" + std::string(kDayNames[i]) + " />";
      return "<CalendarTrigger>" + Boundary(today, s.at) +
             "<Enabled>true</Enabled><ScheduleByWeek><DaysOfWeek>" + days +
             "</DaysOfWeek><WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>";
    }
    case ScheduleKind::None:
      break;
  }
  return {};
}

}  // namespace

std::string ScheduleTaskXml(const Schedule& schedule, const TaskTarget& target,
                            const DateTime& today) {
  const std::string user = Escaped(target.user);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <RegistrationInfo>\n"
      "    <Author>" + user + "</Author>\n"
      "    <Description>Starts Korvane at the times chosen in its schedule.</Description>\n"
      "  </RegistrationInfo>\n"
      "  <Triggers>\n"
      "    " + Trigger(schedule, target, today) + "\n"
      "  </Triggers>\n"
      "  <Principals>\n"
      "    <Principal id=\"Author\">\n"
      "      <UserId>" + user + "</UserId>\n"
      // A window needs the user's own session: run only while they are logged on.
      "      <LogonType>InteractiveToken</LogonType>\n"
      "      <RunLevel>LeastPrivilege</RunLevel>\n"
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
  registry.WriteRegBool(kUser, kSettingsKey, "ScheduleEnabled", schedule.enabled);
  registry.WriteRegValue(kUser, kSettingsKey, "ScheduleKind",
                         MakeRegDword(static_cast<std::uint32_t>(schedule.kind)));
  registry.WriteRegString(kUser, kSettingsKey, "ScheduleTime", TimeText(schedule.at));
  registry.WriteRegString(kUser, kSettingsKey, "ScheduleDate", DateText(schedule.at));
  registry.WriteRegValue(kUser, kSettingsKey, "ScheduleDays", MakeRegDword(days));
}

ScheduleOutcome ApplySchedule(AppContext& app, const Schedule& schedule) {
  ScheduleOutcome outcome;
  const std::string name(kScheduleTaskName);
  if (schedule.enabled) {
    TaskTarget target;
    target.program = app.system.ModuleFileName();
    if (target.program.empty()) target.program = app.folders.program + "Korvane.exe";
    target.folder = app.folders.program;
    target.user = app.system.UserName();
    outcome.done = app.system.RegisterTask(
        name, ScheduleTaskXml(schedule, target, app.system.LocalTime()), outcome.error);
  } else {
    outcome.done = app.system.DeleteTask(name, outcome.error);
  }
  if (outcome.done) StoreSchedule(app.registry, schedule);
  return outcome;
}

}  // namespace korvane
