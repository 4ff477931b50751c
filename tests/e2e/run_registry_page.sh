#!/usr/bin/env bash
# End to end under Wine: a broken Run value and a broken App Paths entry are
# imported into the prefix; the registry page scans, fixes them, and the undo
# manager applies the undo file, which must bring both back.
#   bash tests/e2e/run_registry_page.sh build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-200}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
fixture=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fixtures/registry_page.reg
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/registry-page-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
e2e_begin registry_page "$APP/Korvane.exe"

readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
readonly APP_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\korvane-gone.exe'
TITLE="Korvane Demo"

# Centre of skinned button: left, top of its 120x30 picture.

broken_present() {
  wine reg query "$RUN_KEY" /v KorvaneGone >/dev/null 2>&1 || { E2E_WHY="Run value missing"; return 1; }
  wine reg query "$APP_KEY" /ve >/dev/null 2>&1 || { E2E_WHY="App Paths key missing"; return 1; }
}
broken_gone() {
  ! wine reg query "$RUN_KEY" /v KorvaneGone >/dev/null 2>&1 || { E2E_WHY="Run value still there"; return 1; }
  ! wine reg query "$APP_KEY" >/dev/null 2>&1 || { E2E_WHY="App Paths key still there"; return 1; }
}
restored_data() {
  local got
  got=$(wine reg query "$RUN_KEY" /v KorvaneGone 2>/dev/null | tr -d '\r' | grep KorvaneGone)
  case "$got" in
    *'C:\Gone Away\korvane-gone.exe /tray') ;;
    *) E2E_WHY="Run value reads '$got'"; return 1 ;;
  esac
  got=$(wine reg query "$APP_KEY" /v Path 2>/dev/null | tr -d '\r' | grep Path)
  case "$got" in
    *'C:\Gone Away') ;;
    *) E2E_WHY="App Paths Path reads '$got'"; return 1 ;;
  esac
}
undo_file() {
  UNDO_FILE=$(find "$WINEPREFIX/drive_c" -ipath '*undo*' -name '*.reg' 2>/dev/null | head -n 1)
  [ -n "$UNDO_FILE" ] || { E2E_WHY="no undo file in the prefix"; return 1; }
}

e2e_start
# The scan reads the registry only when Scan is pressed, so the fixture goes in
# while the welcome page is coming up.
wine regedit /s "$(winepath -w "$fixture" 2>/dev/null)" >"$E2E_WORK/regedit.log" 2>&1
e2e_case "fixture imported" broken_present
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
e2e_case "startup page appears" window_sized 500 500 15
sleep 0.5
click_button 370 455  # Next
sleep 0.8
TITLE="Fix registry errors"  # the page's own window title
e2e_case "registry page appears" window_sized 500 500 15
click_button 190 415  # Scan
scan_done() {
  # The summary is the only dark red text on the page (128, 0, 0).
  local waited=0 shot red
  while [ "$waited" -lt 120 ]; do
    sleep 1
    shot=$(e2e_shot probe)
    red=$(timeout 10 convert "$shot" -crop "460x18+$((WX + 20))+$((WY + 362))" +repage -depth 8 \
      txt:- 2>/dev/null | grep -ci '#800000')
    [ "${red:-0}" -gt 10 ] && return 0
    waited=$((waited + 1))
  done
  E2E_WHY="no summary line within 120s"
  return 1
}
e2e_case "scan ends" scan_done
sleep 1.4  # the blink ends
e2e_shot registry-after-scan >/dev/null
click_button 325 415  # Fix
# Fix saves, reads back and only then removes: on a busy machine that takes a while.
fix_done() {
  local waited=0
  until broken_gone; do
    [ "$waited" -ge 30 ] && return 1
    sleep 0.5
    waited=$((waited + 1))
  done
}
e2e_case "Fix removed the broken entries" fix_done
e2e_case "Fix wrote an undo file" undo_file
e2e_shot registry-after-fix >/dev/null

click_button 55 415  # Undo
TITLE=" Korvane Undo"
e2e_case "undo manager appears" window_sized 500 500 15
sleep 0.5
click_in 28 121  # the first file's check box
sleep 0.3
click_in 80 121  # and the line itself, so it shows in the preview
sleep 0.5
e2e_shot undo-manager >/dev/null
click_button 130 430  # Apply
TITLE="Korvane Demo"
if window_sized 330 170 10; then
  click_button 35 128  # Yes
fi
sleep 3
# What the apply says, then back to the undo manager.
if window_sized 330 170 10; then
  e2e_shot undo-applied >/dev/null
  e2e_key Escape
fi
e2e_case "undo file applied: the entries are back" broken_present
e2e_case "undo file applied: with their data" restored_data
TITLE=" Korvane Undo"
window_sized 500 500 5 && click_button 370 430  # Close
sleep 0.5

# Close the wizard: the close button asks, Yes skips to the feedback window.
TITLE="Fix registry errors"
e2e_case "registry page is back" window_sized 500 500 10
e2e_close_wizard

e2e_finish
