#!/usr/bin/env bash
# End to end under Wine: the wizard reaches the tweaks page past the cleaner
# page; with two settings On in the registry the page shows them, "Click here"
# switches all six On, Apply (answered Yes) writes the four it switched (the two
# On already keep their values) and says a restart may be needed, and closing
# the page removes a leftover Korvane.reg beside the program.
#   bash tests/e2e/run_tweaks_page.sh build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-240}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/tweaks-page-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
e2e_begin tweaks_page "$APP/Korvane.exe"
TITLE="Korvane Demo"

readonly CRASH='HKLM\SYSTEM\CurrentControlSet\Control\CrashControl'
readonly CONTROL='HKLM\SYSTEM\CurrentControlSet\Control'
readonly POLICIES='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer'

reads() {  # reads KEY NAME: "TYPE DATA" or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { print $2, $3 }'
}
fixture() {
  wine reg add "$CRASH" /v AutoReboot /t REG_DWORD /d 1 /f >/dev/null 2>&1 &&
    wine reg add "$CONTROL" /v AutoRestartShell /t REG_SZ /d '2500 ms' /f >/dev/null 2>&1 &&
    wine reg delete "$POLICIES" /v NoInstrumentation /f >/dev/null 2>&1
  [ "$(reads "$CRASH" AutoReboot)" = "REG_DWORD 0x1" ] || { E2E_WHY="fixture not set"; return 1; }
  printf 'leftover' >"$APP/Korvane.reg"
}
applied() {
  local waited=0
  while [ "$(reads "$POLICIES" NoInstrumentation)" != "REG_DWORD 0x1" ] && [ "$waited" -lt 40 ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  [ "$(reads "$POLICIES" NoInstrumentation)" = "REG_DWORD 0x1" ] || { E2E_WHY="NoInstrumentation not written"; return 1; }
  # Already On as "2500 ms", so not switched: it keeps its value.
  [ "$(wine reg query "$CONTROL" /v AutoRestartShell 2>/dev/null | tr -d '\r' |
    awk '$1 == "AutoRestartShell" { $1 = ""; print }')" = " REG_SZ 2500 ms" ] ||
    { E2E_WHY="AutoRestartShell reads '$(reads "$CONTROL" AutoRestartShell)'"; return 1; }
  ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Trenvik/Korvane/Undo/Tweaks\ *.reg >/dev/null 2>&1 ||
    { E2E_WHY="no undo file"; return 1; }
}
leftover_gone() {  # the page closes once the key reaches it
  local waited=0
  while [ -e "$APP/Korvane.reg" ] && [ "$waited" -lt 20 ]; do sleep 0.5; waited=$((waited + 1)); done
  [ ! -e "$APP/Korvane.reg" ] || { E2E_WHY="Korvane.reg still there"; return 1; }
}

e2e_start
e2e_case "fixture set" fixture
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
for title in "Korvane Demo" "Fix registry errors" "Clean your PC"; do
  TITLE=$title
  e2e_case "$title page appears" window_sized 500 500 15
  sleep 0.5
  click_button 370 455  # Next
done
TITLE="Windows tweaks"
e2e_case "tweaks page appears" window_sized 500 500 15
sleep 1.5  # the link's blink ends
e2e_shot tweaks-shown >/dev/null
click_in 60 348  # "Click here"
sleep 0.5
e2e_shot tweaks-all-on >/dev/null
click_button 110 455  # Apply
TITLE="Korvane Demo"
e2e_case "Apply asks first" window_sized 330 170 10
click_button 35 128  # Yes
e2e_case "Apply writes the settings and its undo file" applied
if window_sized 330 170 10; then
  e2e_shot tweaks-applied-message >/dev/null
  e2e_key Escape
fi
TITLE="Windows tweaks"
e2e_case "tweaks page is back" window_sized 500 500 10
e2e_shot tweaks-applied >/dev/null
e2e_key Escape  # Esc closes the page; the wizard moves on
e2e_case "closing the page removes Korvane.reg" leftover_gone
TITLE="Korvane Demo"
e2e_finish
