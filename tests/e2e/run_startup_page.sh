#!/usr/bin/env bash
# End to end under Wine: three Run values are imported into the prefix; the
# startup page lists them with their marks, a row is selected, the pop-up menu
# opens, the details window walks Back and Next, and Delete answered No keeps
# the value while Yes removes it after writing its undo file.
#   bash tests/e2e/run_startup_page.sh build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-200}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
fixture=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fixtures/startup_page.reg
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/startup-page-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
e2e_begin startup_page "$APP/Korvane.exe"

readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
TITLE="Korvane Demo"

# Centre of a skinned button: left, top of its 120x30 picture.

has_value() { wine reg query "$RUN_KEY" /v "$1" >/dev/null 2>&1; }
fixture_present() {
  local name
  for name in "Korvane A Gone" "Korvane B Rundll" "Korvane C Notepad"; do
    has_value "$name" || { E2E_WHY="no value '$name'"; return 1; }
  done
}
value_kept() { has_value "Korvane A Gone" || { E2E_WHY="the value is gone"; return 1; }; }
value_gone() {
  ! has_value "Korvane A Gone" || { E2E_WHY="the value is still there"; return 1; }
  has_value "Korvane C Notepad" || { E2E_WHY="another value went with it"; return 1; }
}
undo_file() {
  local file
  file=$(find "$WINEPREFIX/drive_c" -ipath '*undo*' -name '*.reg' 2>/dev/null | head -n 1)
  [ -n "$file" ] || { E2E_WHY="no undo file in the prefix"; return 1; }
  # UTF-16: look for the value's name with the NULs taken out.
  tr -d '\000' <"$file" | grep -q 'Korvane A Gone' || { E2E_WHY="$file lacks the value"; return 1; }
}
no_undo_file() {
  [ -z "$(find "$WINEPREFIX/drive_c" -ipath '*undo*' -name '*.reg' 2>/dev/null)" ] ||
    { E2E_WHY="an undo file was written"; return 1; }
}

# Pixels of one mark colour (r, g or b dominant) in the list's first column.
mark_pixels() {
  timeout 10 convert "$1" -crop "30x180+$((WX + 12))+$((WY + 196))" +repage -depth 8 txt:- \
    2>/dev/null | sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk -v want="$2" '{r = $1 + 0; g = $2 + 0; b = $3 + 0;
      if (want == "r" && r > g + 60 && r > b + 60) n++;
      if (want == "g" && g > r + 50 && g > b + 50) n++;
      if (want == "b" && b > r + 60 && b > g + 30) n++} END {print n + 0}'
}
marks_shown() {
  local shot=$1 c n
  for c in r g b; do
    n=$(mark_pixels "$shot" $c)
    [ "${n:-0}" -ge 20 ] || { E2E_WHY="mark '$c' has $n pixels in the list"; return 1; }
  done
}
changed() {
  [ "$1" != "$2" ] || { E2E_WHY="the area did not change"; return 1; }
}
same() {
  [ "$1" = "$2" ] || { E2E_WHY="the area differs"; return 1; }
}

e2e_start
# The page reads the list when it is shown, so the fixture goes in while the
# welcome page is coming up.
wine regedit /s "$(winepath -w "$fixture" 2>/dev/null)" >"$E2E_WORK/regedit.log" 2>&1
e2e_case "fixture imported" fixture_present
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
e2e_case "startup page appears" window_sized 500 500 15
sleep 1.6  # the link's blink ends
shot=$(e2e_shot list)
e2e_case "the list shows a green, a blue and a red mark" marks_shown "$shot"

# The first row: the list's header is about 20 pixels high.
readonly ROW1_Y=$((178 + 30))
click_in 150 $ROW1_Y
sleep 0.3
before=$(e2e_region_sum "$(e2e_shot probe)" $((WX + 150)) $((WY + ROW1_Y)) 120 60)
timeout 5 xdotool mousemove $((WX + 150)) $((WY + ROW1_Y)) click 3
sleep 0.6
shot=$(e2e_shot menu)
after=$(e2e_region_sum "$shot" $((WX + 150)) $((WY + ROW1_Y)) 120 60)
e2e_case "the pop-up menu opens on a right-click" changed "$before" "$after"
e2e_key Escape
sleep 0.4
e2e_case "Esc closes the menu, not the page" window_sized 500 500 5

# The details window, from the "click here" link.
click_in 440 158
TITLE="Korvane Demo"
e2e_case "details window appears" window_sized 460 340 15
sleep 0.5
DX=$WX DY=$WY
first=$(e2e_region_sum "$(e2e_shot details)" $((DX + 166)) $((DY + 55)) 280 16)
click_button 315 290  # Next
sleep 0.5
second=$(e2e_region_sum "$(e2e_shot details-next)" $((DX + 166)) $((DY + 55)) 280 16)
e2e_case "Next shows another item" changed "$first" "$second"
click_button 25 290  # Back
sleep 0.5
back=$(e2e_region_sum "$(e2e_shot probe)" $((DX + 166)) $((DY + 55)) 280 16)
e2e_case "Back shows the first item again" same "$first" "$back"
click_button 25 290  # Back from the first: the last
sleep 0.5
last=$(e2e_region_sum "$(e2e_shot details-last)" $((DX + 166)) $((DY + 55)) 280 16)
e2e_case "Back from the first shows the last" changed "$first" "$last"
click_button 170 290  # Close
sleep 0.5
e2e_case "startup page is back" window_sized 500 500 10

# Update against a server that takes the connection and then says nothing: the
# progress window shows while it waits, and Stop (Esc) ends the wait at once
# without a message.
/usr/bin/timeout 120 /usr/bin/python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(5)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    held.append(s.accept()[0])
' "$E2E_WORK/silent.port" &
silent=$!
for _ in $(seq 50); do [ -s "$E2E_WORK/silent.port" ] && break; sleep 0.1; done
wine reg add 'HKCU\SOFTWARE\Trenvik\Korvane Demo' /v UpdateHost \
  /d "127.0.0.1:$(cat "$E2E_WORK/silent.port" 2>/dev/null)" /f >>"$E2E_WORK/reg.log" 2>&1
PX=$WX PY=$WY
click_button 110 455  # Update
e2e_case "the update window shows while the server keeps silent" window_sized 330 170 10
sleep 0.5
e2e_shot update >/dev/null
e2e_key Escape
sleep 2
no_message() {
  ! window_sized 330 170 1 || { E2E_WHY="a window is still up after Stop"; return 1; }
}
e2e_case "Stop ends the wait at once, without a message" no_message
kill "$silent" 2>/dev/null
WX=$PX WY=$PY

# Delete the first row: No keeps it, Yes removes it.
click_in 150 $ROW1_Y
sleep 0.3
click_button 240 455  # Delete
e2e_case "delete question appears" window_sized 330 170 10
e2e_shot delete-question >/dev/null
click_button 175 128  # No
sleep 0.5
e2e_case "No keeps the value" value_kept
e2e_case "No writes no undo file" no_undo_file
TITLE="Korvane Demo"
window_sized 500 500 10
click_in 150 $ROW1_Y
sleep 0.3
click_button 240 455  # Delete
e2e_case "delete question appears again" window_sized 330 170 10
click_button 35 128  # Yes
sleep 1.5
e2e_case "Yes removes the value" value_gone
e2e_case "Yes wrote an undo file with it" undo_file
window_sized 500 500 10
e2e_shot after-delete >/dev/null

# On to the registry page, then end the wizard.
click_button 370 455  # Next
TITLE="Fix registry errors"
e2e_case "Next leads to the registry page" window_sized 500 500 15
e2e_close_wizard

e2e_finish
