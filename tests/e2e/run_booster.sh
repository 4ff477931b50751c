#!/usr/bin/env bash
# End-to-end run of the booster under Wine: started, refused a second time,
# its menu opened and used (in English, then in German from the Language file
# the Settings key names), its icon shown again after TaskbarCreated from a
# lower-integrity sender, restarted by its registered message, ended with the
# session, and closed with WM_CLOSE. Its window is hidden, so it is watched by
# title through the probe, as the wizard's memory page finds it.
#   bash tests/e2e/run_booster.sh build/win64/KorvaneBooster.exe build/win64/tests/booster_probe.exe
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"
PROBE=$(cd "$(dirname "${2:-.}")" && pwd)/$(basename "${2:-booster_probe.exe}")
e2e_begin booster "${1:-}"
e2e_start

probe() { timeout 20 wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# window_pids COUNT [SECONDS]: waits until that many booster windows exist;
# PIDS gets their owners.
PIDS=""
window_pids() {
  local want=$1 limit=${2:-20} waited=0 seen
  while [ "$waited" -lt $((limit * 2)) ]; do
    seen=$(probe windows)
    if [ "${seen%% *}" = "$want" ]; then
      PIDS=${seen#* }
      return 0
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  E2E_WHY="expected $want booster window(s), the probe saw '${seen:-nothing}'"
  return 1
}

started() {
  e2e_wait_output '^ready [0-9]+' 30 && window_pids 1 10
}
e2e_case "the booster starts with its hidden window" started || e2e_finish
first_pid=$PIDS
echo "booster: $(e2e_last_output '^ready ') (window pid $first_pid)"

second_refused() {
  local log=$E2E_WORK/second.log rc
  (cd "$(dirname "$E2E_EXE")" && timeout 20 wine "$E2E_EXE") >"$log" 2>&1
  rc=$?
  [ "$rc" -eq 0 ] || { E2E_WHY="second start exited $rc"; return 1; }
  grep -q 'already running' "$log" || { E2E_WHY="second start did not see the first: $(tr -d '\r' <"$log")"; return 1; }
  window_pids 1 2 && [ "$PIDS" = "$first_pid" ] ||
    { E2E_WHY="${E2E_WHY:-the window changed owner: $PIDS}"; return 1; }
}
e2e_case "a second start exits 0 and leaves one window" second_refused

# The icon's menu. Wine on Xvfb has no desktop tray, so it shows the icons in
# a window of its own, "Wine System Tray"; the icon is right-clicked there.
# Should that window be missing, the probe sends the icon's right-click.
TRAY=""
tray_icon() {
  local id
  id=$(timeout 5 xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1)
  [ -n "$id" ] || return 1
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$id" 2>/dev/null |
    sed -n 's/^\(X\|Y\|HEIGHT\)=\([0-9-]*\)$/T_\1=\2/p')"
  # The first icon sits at the left of the client area, below the caption.
  TRAY="$((T_X + 13)) $((T_Y + T_HEIGHT - 12))"
}

# region_changed BEFORE AFTER X Y W H
region_changed() {
  [ "$(e2e_region_sum "$1" "$3" "$4" "$5" "$6")" != "$(e2e_region_sum "$2" "$3" "$4" "$5" "$6")" ]
}

tooltip_shown() {
  local x y before shot
  read -r x y <<<"$TRAY"
  e2e_move 600 600
  sleep 0.3
  before=$(e2e_shot before-tooltip) || return 1
  e2e_move "$x" "$y" || return 1
  sleep 2
  shot=$(e2e_shot tooltip) || return 1
  region_changed "$before" "$shot" "$x" $((y + 8)) 200 40 ||
    { E2E_WHY="no tooltip below the icon"; return 1; }
}

MX=0 MY=0
menu_used() {
  local before shot
  e2e_move 600 600
  sleep 0.3
  before=$(e2e_shot before-menu) || { E2E_WHY="no screenshot"; return 1; }
  if [ -n "$TRAY" ]; then
    local x y
    read -r x y <<<"$TRAY"
    e2e_move "$x" "$y" && sleep 0.1 && timeout 5 xdotool click 3 || return 1
  else
    probe menu 400 300 || { E2E_WHY="the probe could not send the click"; return 1; }
  fi
  e2e_wait_output '^menu [0-9]+ [0-9]+$' 10 || return 1
  e2e_wait_output '^items Free memory now\|Exit$' 5 || return 1
  read -r _ MX MY <<<"$(e2e_last_output '^menu ')"
  sleep 0.7
  shot=$(e2e_shot menu) || { E2E_WHY="no screenshot"; return 1; }
  region_changed "$before" "$shot" "$((MX + 5))" "$((MY + 3))" 80 30 ||
    { E2E_WHY="no menu at $MX,$MY"; return 1; }
  # The first item: "Free memory now".
  e2e_click $((MX + 40)) $((MY + 10)) || return 1
  e2e_wait_output '^trimmed [0-9]+ of [0-9]+' 20 || return 1
  local line
  line=$(e2e_last_output '^trimmed ')
  read -r _ trimmed _ seen <<<"$line"
  # At least itself; never more than it saw.
  [ "$trimmed" -ge 1 ] && [ "$trimmed" -le "$seen" ] || { E2E_WHY="implausible count: $line"; return 1; }
  echo "menu: $line"
}
if tray_icon; then
  echo "tray: icon at $TRAY"
  e2e_case "the icon's tooltip appears" tooltip_shown
else
  echo "tray: no tray window; the probe opens the menu"
fi
e2e_case "the menu frees memory" menu_used

# lines_of REGEX: how many lines of the booster's output match.
lines_of() { tr -d '\r' <"$E2E_LOG" | grep -c -- "$1"; }
# more_lines REGEX BEFORE SECONDS: waits for a matching line beyond BEFORE.
more_lines() {
  local waited=0
  while [ "$(lines_of "$1")" = "$2" ]; do
    [ "$waited" -ge $(($3 * 10)) ] && { E2E_WHY="no new /$1/ within ${3}s"; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

# A restarted Explorer runs with the user's rights, below a booster started
# from an elevated Korvane.exe: the broadcast comes from a sender at low
# integrity where Wine can make one (the booster lets the message through its
# filter; Wine itself filters nothing).
taskbar_again() {
  local sent level before
  before=$(lines_of '^icon .* again')
  sent=$(probe taskbar-lower)
  echo "$sent" | sed 's/^/taskbar: /'
  if ! grep -q '^sender integrity' <<<"$sent"; then
    echo "taskbar: the broadcast comes from the probe itself"
    sent=$(probe taskbar) || { E2E_WHY="broadcast failed"; return 1; }
  fi
  sent=$(grep '^sender integrity' <<<"$sent")
  level=$(probe integrity "$first_pid")
  echo "taskbar: $sent, booster integrity ${level:-unknown}"
  if [ -n "$level" ] && [ "${sent##* }" -ge "$level" ] 2>/dev/null; then
    echo "taskbar: the sender is not below the booster here (the platform keeps one level)"
  fi
  more_lines '^icon .* again' "$before" 10 || return 1
  # With a tray present the icon is there again.
  [ -z "$TRAY" ] || e2e_wait_output '^icon shown again' 1
}
e2e_case "TaskbarCreated from a lower-integrity sender adds the icon again" taskbar_again

# The menu in the language the wizard is set to: the Settings value and the
# Language file beside the booster (the build folder holds German.ini).
german_menu() {
  local before shot
  wine reg add 'HKCU\SOFTWARE\Trenvik\Korvane Demo' /v Language /t REG_DWORD /d 2 /f \
    >/dev/null 2>&1 || { E2E_WHY="could not set the language"; return 1; }
  [ -f "$(dirname "$E2E_EXE")/German.ini" ] || { E2E_WHY="no German.ini beside the booster"; return 1; }
  e2e_move 600 600
  sleep 0.3
  before=$(e2e_shot before-german-menu) || return 1
  probe menu 300 200 || { E2E_WHY="the probe could not open the menu"; return 1; }
  e2e_wait_output '^menu 300 200$' 10 || return 1
  e2e_wait_output '^items Speicher jetzt freigeben\|Beenden$' 5 || return 1
  sleep 0.7
  shot=$(e2e_shot german-menu) || return 1
  region_changed "$before" "$shot" 305 203 80 30 || { E2E_WHY="no menu at 300,200"; return 1; }
  # Its first item, in German, frees memory as in English.
  local trims
  trims=$(lines_of '^trimmed ')
  e2e_click 340 210 || return 1
  more_lines '^trimmed ' "$trims" 20 || return 1
  wine reg delete 'HKCU\SOFTWARE\Trenvik\Korvane Demo' /v Language /f >/dev/null 2>&1
  return 0
}
e2e_case "the menu opens in the language the Settings key names" german_menu

restarted() {
  probe restart || { E2E_WHY="the probe found no window to restart"; return 1; }
  e2e_wait_output '^restarted as [0-9]+' 10 || return 1
  local new_pid waited=0
  # The old instance ends and the new one owns the only window.
  while [ "$waited" -lt 40 ]; do
    if window_pids 1 1 && [ "$PIDS" != "$first_pid" ]; then
      new_pid=$PIDS
      break
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  [ -n "${new_pid:-}" ] || { E2E_WHY="no new window after the restart (${E2E_WHY:-still $PIDS})"; return 1; }
  e2e_wait_exit 10 || { E2E_WHY="the old instance still runs"; return 1; }
  [ "$E2E_EXIT" -eq 0 ] || { E2E_WHY="the old instance exited $E2E_EXIT"; return 1; }
  echo "restart: window pid $first_pid -> $new_pid"
}
e2e_case "the restart message starts a new instance" restarted

# start_logged LOG: another start with its output in LOG, once it is ready;
# LOGGED_PID gets its process.
LOGGED_PID=""
start_logged() {
  (cd "$(dirname "$E2E_EXE")" && exec wine "$E2E_EXE") >"$1" 2>&1 &
  LOGGED_PID=$!
  local waited=0
  while ! grep -q '^ready' "$1" 2>/dev/null; do
    [ "$waited" -ge 100 ] && { E2E_WHY="no start: $(tr -d '\r' <"$1")"; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
}
# ended_with LOG LINE SECONDS: the logged start ends within SECONDS, exit code
# 0, having printed LINE.
ended_with() {
  local waited=0
  while kill -0 "$LOGGED_PID" 2>/dev/null; do
    [ "$waited" -ge $(($3 * 10)) ] && { E2E_WHY="still running after ${3}s"; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$LOGGED_PID"
  local rc=$?
  [ "$rc" -eq 0 ] || { E2E_WHY="exit code $rc"; return 1; }
  tr -d '\r' <"$1" | grep -q "^$2" || { E2E_WHY="no '$2': $(tr -d '\r' <"$1")"; return 1; }
}

closed() {
  probe close || { E2E_WHY="no window to close"; return 1; }
  window_pids 0 5 || return 1
  # The mutex went with it: a new start runs (and is closed again).
  start_logged "$E2E_WORK/third.log" || return 1
  probe close
  ended_with "$E2E_WORK/third.log" closed 5
}
e2e_case "WM_CLOSE ends it within seconds" closed

# Log-off: a fresh start agrees to end the session, and ends.
session_ends() {
  local answer
  start_logged "$E2E_WORK/session.log" || return 1
  answer=$(probe endsession) || { E2E_WHY="no window to tell"; return 1; }
  [ "$answer" = agreed ] || { E2E_WHY="the booster answered '$answer'"; return 1; }
  ended_with "$E2E_WORK/session.log" "session ends" 10 && window_pids 0 5
}
e2e_case "the end of the session ends it" session_ends

e2e_finish
