#!/usr/bin/env bash
# End-to-end runs of Korvane.exe under Wine on the X display: first start and
# its settings, the help dialog, the whole wizard with a schedule to the results window, a
# start refused while another process holds "Korvane", pending update files
# applied at start, and a second copy refused while the first runs.
#   bash tests/e2e/run_korvane.sh build/win64/Korvane.exe build/win64/tests/hold_mutex.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-180}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
holder=${2:-}
# The program folder is the current directory: give the program one of its own.
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/korvane-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
e2e_begin korvane "$APP/Korvane.exe"

readonly SETTINGS='HKCU\Software\Trenvik\Korvane Demo'
TITLE="Korvane Demo"

# shaped SHOT: the top-left corner pixel is the screen behind (black), the
# middle of the title strip is the window's.
shaped() {
  local corner middle
  corner=$(e2e_pixel "$1" "$WX" "$WY")
  middle=$(e2e_pixel "$1" $((WX + WW / 2)) $((WY + 3)))
  if [ "$corner" = 000000 ] && [ -n "$middle" ] && [ "$middle" != 000000 ]; then return 0; fi
  E2E_WHY="corner $corner, strip $middle"
  return 1
}

# The data of one value: everything after its name and type.
settings_value() {
  wine reg query "$SETTINGS" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'
}

expect_setting() {
  local got
  got=$(settings_value "$1")
  [ "$got" = "$2" ] && return 0
  E2E_WHY="$1 is '${got}', expected '$2'"
  return 1
}

no_update_value() {
  wine reg query "$SETTINGS" /v Update >/dev/null 2>&1 || return 0
  E2E_WHY="an Update value was written"
  return 1
}


start_again() {
  (cd "$APP" && exec wine Korvane.exe) >"$E2E_WORK/run-$1.log" 2>&1 &
  E2E_PID=$!
}

# 1. First start: the welcome page, shaped, and the settings it writes.
e2e_start
e2e_case "welcome page appears" window_sized 594 590 40
sleep 2.2  # the Next button's blink ends after 1.8 s
welcome_shot=$(e2e_shot welcome)
e2e_case "welcome page is shaped" shaped "$welcome_shot"
e2e_case "DisplayName written" expect_setting DisplayName "$TITLE"
e2e_case "Version written" expect_setting Version 3.1
e2e_case "Language written as 1" expect_setting Language 0x1
for flag in ShowFeedBackWindow ShowTrenvikWindow ShowSubscribeWindow; do
  e2e_case "$flag written as 1" expect_setting "$flag" 0x1
done
e2e_case "no Update value on a first start" no_update_value

# shaped_over BEFORE AFTER: a window shown over another leaves the screen
# behind its cut corner as it was, and covers its title strip.
shaped_over() {
  local before after
  before=$(e2e_pixel "$1" "$WX" "$WY")
  after=$(e2e_pixel "$2" "$WX" "$WY")
  [ -n "$after" ] && [ "$before" = "$after" ] || { E2E_WHY="corner $before became $after"; return 1; }
  before=$(e2e_pixel "$1" $((WX + WW / 2)) $((WY + 3)))
  after=$(e2e_pixel "$2" $((WX + WW / 2)) $((WY + 3)))
  [ "$before" != "$after" ] || { E2E_WHY="the title strip did not change ($after)"; return 1; }
}

# 2. F1 on the welcome page: no help file, so the information dialog says so.
e2e_key F1
e2e_case "help dialog appears" window_sized 330 170 10
shot=$(e2e_shot dialog)
e2e_case "dialog is shaped" shaped_over "$welcome_shot" "$shot"
e2e_key Escape
sleep 0.5

# 3. The wizard: Enter, then Next on each of the five pages, the schedule, the results.
window_sized 594 590 5
e2e_key Return
for page in startup registry cleaner tweaks memory; do
  page_title "$page"
  e2e_case "$page page appears" window_sized 500 500 15
  e2e_shot "page-$page" >/dev/null
  click_in $((370 + 60)) $((455 + 15))
  sleep 0.4
done
TITLE="Korvane Demo"

# The schedule window: a weekly start on Mondays, registered with the task
# scheduler and stored in the Settings key.
# Wine keeps a task's registration and settings but drops its triggers and
# actions (ARCHITECTURE's Wine facts): the stored definition shows it arrived.
# The task is the user's own: "Korvane-" and the user's SID (Wine drops the
# principal as it drops triggers: the SID it runs as is checked natively).
TASKS=$WINEPREFIX/drive_c/windows/system32/tasks
task_files() { find "$TASKS" -maxdepth 1 -name 'Korvane*' 2>/dev/null; }
task_file() {
  local file
  file=$(task_files)
  case "${file##*/}" in
    Korvane-S-1-*) ;;
    *) E2E_WHY="the tasks named Korvane: '$(echo $file)', expected one Korvane-<SID>"; return 1 ;;
  esac
  tr -d '\0' <"$file" | grep -q 'Starts Korvane at the times chosen' &&
    tr -d '\0' <"$file" | grep -q '<StartWhenAvailable>true' && return 0
  E2E_WHY="no task definition of ours in $file"
  return 1
}
no_task_file() { [ -z "$(task_files)" ] || { E2E_WHY="$(task_files) is still there"; return 1; }; }
apply_schedule() {  # Apply, Yes, then the message that says it is done
  click_in $((45 + 60)) $((262 + 15))
  e2e_case "Apply asks first ($1)" window_sized 330 170 10
  click_in $((35 + 60)) $((128 + 15))  # Yes
  sleep 1
  e2e_case "and says it is done ($1)" window_sized 330 170 10
  e2e_key Escape
  sleep 0.5
}
e2e_case "schedule window appears" window_sized 350 330 15
shot=$(e2e_shot schedule)
e2e_case "schedule window is shaped" shaped "$shot"
click_in $((80 + 8)) $((90 + 8))  # Enable schedule
sleep 0.3
click_in $((80 + 95)) $((116 + 10))  # the kind list opens
sleep 0.8
click_in 100 189  # its fourth row: Weekly
sleep 0.5
click_in $((99 + 8)) $((180 + 8))  # Monday
sleep 0.3
e2e_shot schedule-weekly >/dev/null
apply_schedule on
e2e_case "the kind is stored" expect_setting ScheduleKind 0x3
e2e_case "Monday is stored" expect_setting ScheduleDays 0x2
e2e_case "the schedule is stored as on" expect_setting ScheduleEnabled 0x1
e2e_case "the task is registered" task_file
# Off again: the task goes.
window_sized 350 330 5
click_in $((80 + 8)) $((90 + 8))
sleep 0.3
apply_schedule off
e2e_case "the schedule is stored as off" expect_setting ScheduleEnabled 0x0
e2e_case "the task is removed" no_task_file
window_sized 350 330 5
click_in $((185 + 60)) $((262 + 15))  # Close
sleep 0.8  # the results window has the same size

e2e_case "results window appears" window_sized 350 330 15
shot=$(e2e_shot results)
e2e_case "results window is shaped" shaped "$shot"
e2e_key Escape
# With the settings' defaults the feedback window follows; Esc ends the program.
e2e_case "feedback window appears" window_sized 350 330 15
e2e_key Escape
e2e_case "program ends after the feedback window" e2e_wait_exit 20

# 4. A second start while another process holds the mutex "Korvane".
(cd "$(dirname "$holder")" && exec wine "$holder" 60) >"$E2E_WORK/holder.log" 2>&1 &
holder_pid=$!
holding() {
  for _ in $(seq 100); do
    tr -d '\r' <"$E2E_WORK/holder.log" 2>/dev/null | grep -q '^holding' && return 0
    sleep 0.2
  done
  E2E_WHY="hold_mutex did not start"
  return 1
}
e2e_case "another process holds the mutex" holding
start_again refused
e2e_case "refusal message appears" e2e_wait_window Warning 20
e2e_shot refused >/dev/null
e2e_key Return
e2e_case "refused start ends" e2e_wait_exit 20
kill "$holder_pid" 2>/dev/null
wine taskkill /f /im hold_mutex.exe >/dev/null 2>&1

# 5. Update files waiting without the signed list they came with are not put
# in place at start: they are removed, and the Update value cleared.
wine reg add "$SETTINGS" /v Update /t REG_DWORD /d 1 /f >/dev/null 2>&1
mkdir -p "$APP/Update"
for f in A.AVB B.txt StopAPI4.dll D.BIN a..TXT; do echo "$f" >"$APP/Update/$f"; done
start_again update
e2e_case "welcome page after an update" window_sized 594 590 40
refused() {
  for f in Base/A.AVB Base/B.txt Base/a..TXT Base/D.BIN D.BIN; do
    [ ! -e "$APP/$f" ] || { E2E_WHY="$f was put in place"; return 1; }
  done
  [ "$(cat "$APP/StopAPI4.dll" 2>/dev/null)" != StopAPI4.dll ] || { E2E_WHY="the library was replaced"; return 1; }
  local left
  left=$(ls -A "$APP/Update")
  [ -z "$left" ] || { E2E_WHY="left in Update: $left"; return 1; }
}
e2e_case "unsigned update files are removed, not put in place" refused
e2e_case "Update value cleared" expect_setting Update 0x0

# 6. A second copy started while this one runs is refused; the first goes on.
first_pid=$E2E_PID
start_again second
second_pid=$E2E_PID
E2E_PID=$first_pid
second_ended() {
  for _ in $(seq 100); do
    kill -0 "$second_pid" 2>/dev/null || return 0
    sleep 0.2
  done
  E2E_WHY="the second copy still runs"
  return 1
}
e2e_case "a second copy is refused" e2e_wait_window Warning 20
e2e_shot second-copy >/dev/null
e2e_key Return
e2e_case "the refused copy ends" second_ended
e2e_case "the first copy still shows its welcome page" window_sized 594 590 5
# The keys go back to the welcome page with a click on its title strip.
click_in 100 20
# Esc on the welcome page ends the program at once.
e2e_key Escape
e2e_case "Esc on the welcome page ends the program" e2e_wait_exit 20

e2e_finish
