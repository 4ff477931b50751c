#!/usr/bin/env bash
# End to end under Wine: a cache folder full of files, stale history values in
# HKCU and HKLM, and a few thousand healthy history keys that make the user's
# walk last. The cleaner page scans (Stop answered No, then Yes during that
# walk), cleans what the stopped scan found (the files, no value), scans again,
# shows the detail window, cleans the values, and the undo manager brings them
# back.
#   bash tests/e2e/run_cleaner_page.sh build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-300}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/cleaner-page-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
[ -f "$build/Korvane.avi" ] && cp "$build/Korvane.avi" "$APP/"
e2e_begin cleaner_page "$APP/Korvane.exe"

readonly FOLDERS=20 PER_FOLDER=250 HEALTHY_KEYS=12000
readonly USER_KEY='HKCU\Software\KorvaneE2E\Recent'
readonly MACHINE_KEY='HKLM\Software\KorvaneE2E\History'
LAST_HEALTHY=$(printf 'HKCU\\Software\\KorvaneE2E\\Bulk\\K%05d' $((HEALTHY_KEYS - 1)))
TITLE="Korvane Demo"

make_fixture() {
  CACHE="$WINEPREFIX/drive_c/korvane-cache/Temporary Internet Files"
  KEEP="$WINEPREFIX/drive_c/korvane-keep"
  /usr/bin/python3 "$here/make_cleaner_fixture.py" "$WINEPREFIX/drive_c" "$E2E_WORK/cleaner.reg" \
    "$FOLDERS" "$PER_FOLDER" "$HEALTHY_KEYS"
  wine regedit /s "$(winepath -w "$E2E_WORK/cleaner.reg" 2>/dev/null)" >"$E2E_WORK/regedit.log" 2>&1
}
cache_files() { find "$CACHE" -name '*.tmp' 2>/dev/null | wc -l; }
value_there() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }
fixture_ready() {
  [ "$(cache_files)" -eq $((FOLDERS * PER_FOLDER)) ] || { E2E_WHY="$(cache_files) cache files"; return 1; }
  value_there "$USER_KEY" 'Dir\Name' || { E2E_WHY="no value Dir\\Name"; return 1; }
  value_there "$MACHINE_KEY" Last || { E2E_WHY="no machine value"; return 1; }
  value_there "$LAST_HEALTHY" Last || { E2E_WHY="the healthy keys are missing"; return 1; }
}
summary_shown() {
  # The summary is the only dark red text on the page (128, 0, 0).
  local waited=0 shot red
  while [ "$waited" -lt "${1:-120}" ]; do
    shot=$(e2e_shot probe)
    red=$(timeout 10 convert "$shot" -crop "460x18+$((WX + 20))+$((WY + 362))" +repage -depth 8 \
      txt:- 2>/dev/null | grep -ci '#800000')
    [ "${red:-0}" -gt 10 ] && return 0
    sleep 0.5
    waited=$((waited + 1))
  done
  E2E_WHY="no summary line"
  return 1
}
# The animation draws in its 252x102 panel: more than the window colour there.
animation_drawn() {
  local shot colours
  shot=$(e2e_shot cleaner-animation)
  colours=$(timeout 10 convert "$shot" -crop "252x102+$((WX + 124))+$((WY + 135))" +repage \
    -unique-colors txt:- 2>/dev/null | grep -c '^[0-9]')
  [ "${colours:-0}" -gt 3 ] || { E2E_WHY="the panel holds ${colours:-0} colours"; return 1; }
}
confirm() {  # answers the confirmation dialog: 1 Yes, 2 No
  TITLE="Korvane Demo"
  window_sized 330 170 10 || return 1
  if [ "$1" = 1 ]; then click_button 35 128; else click_button 175 128; fi
  TITLE="Clean your PC"
  window_sized 500 500 5
}
# Cleaning a scan stopped in the user's walk: the files went, no value did.
# The window stays painted while Clean runs; it has ended once the files are gone.
stopped_clean() {
  local waited=0
  while [ "$(cache_files)" -gt 0 ] && [ "$waited" -lt 120 ]; do sleep 0.5; waited=$((waited + 1)); done
  [ "$(cache_files)" -eq 0 ] || { E2E_WHY="$(cache_files) cache files left"; return 1; }
  value_there "$USER_KEY" File1 || { E2E_WHY="File1 was removed, though the walk never reached it"; return 1; }
  value_there "$MACHINE_KEY" Last || { E2E_WHY="the machine value was removed"; return 1; }
}
values_cleaned() {
  local waited=0
  while value_there "$MACHINE_KEY" Last && [ "$waited" -lt 60 ]; do sleep 0.5; waited=$((waited + 1)); done
  for kept in Content.IE5/desktop.ini Content.IE5/index.dat; do
    [ -f "$CACHE/$kept" ] || { E2E_WHY="$kept was removed"; return 1; }
  done
  [ -f "$KEEP/letter.doc" ] || { E2E_WHY="the file behind the link was removed"; return 1; }
  ! value_there "$USER_KEY" File1 || { E2E_WHY="File1 still there"; return 1; }
  ! value_there "$USER_KEY" 'Dir\Name' || { E2E_WHY="Dir\\Name still there"; return 1; }
  ! value_there "$MACHINE_KEY" Last || { E2E_WHY="the machine value is still there"; return 1; }
  value_there "$USER_KEY" Here || { E2E_WHY="the value of an existing file was removed"; return 1; }
  value_there "$LAST_HEALTHY" Last || { E2E_WHY="a healthy value was removed"; return 1; }
}
values_back() {
  local got
  got=$(wine reg query "$USER_KEY" /v 'Dir\Name' 2>/dev/null | tr -d '\r' | grep -F 'Dir\Name')
  case "$got" in
    *'C:\Gone\slash.txt') ;;
    *) E2E_WHY="Dir\\Name reads '$got'"; return 1 ;;
  esac
  value_there "$USER_KEY" File1 || { E2E_WHY="File1 not back"; return 1; }
  value_there "$MACHINE_KEY" Last || { E2E_WHY="the machine value is not back"; return 1; }
}

e2e_start
make_fixture
e2e_case "fixture made" fixture_ready
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
e2e_case "startup page appears" window_sized 500 500 15
sleep 0.5
click_button 370 455  # Next
TITLE="Fix registry errors"
e2e_case "registry page appears" window_sized 500 500 15
sleep 0.5
click_button 370 455  # Next
TITLE="Clean your PC"
e2e_case "cleaner page appears" window_sized 500 500 15
sleep 0.5
e2e_shot cleaner-shown >/dev/null

click_button 190 415  # Scan
sleep 1.2  # the files are listed; the user's walk goes on
[ -f "$APP/Korvane.avi" ] && e2e_case "the animation plays while scanning" animation_drawn
click_button 190 415  # Stop ...
e2e_case "Stop asks, and No goes on" confirm 2
click_button 190 415  # ... and Stop again
e2e_case "Stop answered Yes" confirm 1
e2e_case "a stopped scan ends with its summary" summary_shown 60
sleep 1.4  # the blink ends
e2e_shot cleaner-after-stopped-scan >/dev/null
click_button 325 415  # Clean what the stopped scan found
e2e_case "Clean after a stopped scan removes only what it found" stopped_clean
sleep 1
e2e_shot cleaner-after-first-clean >/dev/null

click_button 190 415  # Scan again, to the end
sleep 1
e2e_case "the full scan ends with its summary" summary_shown 200
sleep 1.4
e2e_shot cleaner-after-scan >/dev/null
click_in 410 304  # "Detail info" of the registry values
TITLE="Korvane Demo"
e2e_case "the detail window shows the values" window_sized 500 500 10
sleep 0.5
e2e_shot cleaner-detail >/dev/null
e2e_key Escape
TITLE="Clean your PC"
window_sized 500 500 5
click_button 325 415  # Clean
e2e_case "Clean removes the stale values, nothing else" values_cleaned
sleep 1
e2e_shot cleaner-after-clean >/dev/null

click_button 55 415  # Undo
TITLE=" Korvane Undo"
e2e_case "undo manager appears" window_sized 500 500 15
sleep 0.5
click_in 28 121  # the first file's check box: the cleaner's is the only one
sleep 0.3
click_button 130 430  # Apply
TITLE="Korvane Demo"
window_sized 330 170 10 && click_button 35 128  # Yes
sleep 3
if window_sized 330 170 10; then
  e2e_shot cleaner-undo-applied >/dev/null
  e2e_key Escape
fi
e2e_case "the undo file brings the values back" values_back
TITLE=" Korvane Undo"
window_sized 500 500 5 && click_button 370 430  # Close

TITLE="Clean your PC"
e2e_case "cleaner page is back" window_sized 500 500 10
e2e_close_wizard

e2e_finish
