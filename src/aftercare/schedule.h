// Unattended runs: the schedule the user sets in the schedule window, kept in
// the Settings key and handed to the platform's task scheduler as one task
// that starts Korvane.exe.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/settings.h"

namespace korvane {

// The kinds in the order of the window's list; None while nothing is chosen.
enum class ScheduleKind { None = -1, SystemStartup = 0, Once = 1, Daily = 2, Weekly = 3 };

struct Schedule {
  bool enabled = false;
  ScheduleKind kind = ScheduleKind::None;
  DateTime at;  // the date (used by Once) and the time of day
  std::array<bool, 7> days{};  // Sunday first
};

// What the task starts, and for whom.
struct TaskTarget {
  std::string program;  // full path of Korvane.exe
  std::string folder;   // its working folder
  std::string author;   // the user's name, as the scheduler shows who made it
  std::string userSid;  // the account it runs as: a SID names it on any machine
  // Registered from an elevated administrator: Korvane.exe asks for the
  // highest rights its user has, and a task without them could not start it.
  bool highest = false;
};

// The first run of a timed schedule at or after `now` (a moment that has come
// already does not count): the chosen date and time for Once; today or the
// next day at the chosen time for Daily; the first ticked day at the chosen
// time for Weekly. For System startup, `now` itself.
DateTime FirstRun(const Schedule& schedule, const DateTime& now);
// Whether `a` comes before `b`.
bool Earlier(const DateTime& a, const DateTime& b);

// The task's definition in the scheduler's XML schema. The schedule must be
// enabled with a kind (and a ticked day for Weekly).
std::string ScheduleTaskXml(const Schedule& schedule, const TaskTarget& target,
                            const DateTime& now);

// The five items as stored in the Settings key.
void StoreSchedule(RegistryAccess& registry, const Schedule& schedule);

struct ScheduleOutcome {
  bool done = false;
  std::string error;  // the scheduler's reason when not done
};

// Registers the user's task (ScheduleTaskName) for an enabled schedule or
// removes it for a disabled one; only when the scheduler agreed are the five
// items stored, so the Settings key never claims a schedule the system does
// not run.
ScheduleOutcome ApplySchedule(AppContext& app, const Schedule& schedule);

}  // namespace korvane
