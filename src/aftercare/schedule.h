// Unattended runs: the schedule the user sets in the schedule window, kept in
// the Settings key and handed to the platform's task scheduler as one task
// that starts Korvane.exe.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/context.h"

namespace korvane {

// The kinds in the order of the window's list; None while nothing is chosen.
enum class ScheduleKind { None = -1, SystemStartup = 0, Once = 1, Daily = 2, Weekly = 3 };

struct Schedule {
  bool enabled = false;
  ScheduleKind kind = ScheduleKind::None;
  DateTime at;  // the date (used by Once) and the time of day
  std::array<bool, 7> days{};  // Sunday first
};

// The task's name in the scheduler's root folder.
inline constexpr std::string_view kScheduleTaskName = "Korvane";

// What the task starts, and for whom.
struct TaskTarget {
  std::string program;  // full path of Korvane.exe
  std::string folder;   // its working folder
  std::string user;     // the log-on name it runs as
};

// The task's definition in the scheduler's XML schema. `today` gives the first
// day of daily and weekly runs. The schedule must be enabled with a kind.
std::string ScheduleTaskXml(const Schedule& schedule, const TaskTarget& target,
                            const DateTime& today);

// The five items as stored in the Settings key.
void StoreSchedule(RegistryAccess& registry, const Schedule& schedule);

struct ScheduleOutcome {
  bool done = false;
  std::string error;  // the scheduler's reason when not done
};

// Registers the task for an enabled schedule or removes it for a disabled one;
// only when the scheduler agreed are the five items stored, so the Settings key
// never claims a schedule the system does not run.
ScheduleOutcome ApplySchedule(AppContext& app, const Schedule& schedule);

}  // namespace korvane
