#!/usr/bin/env bash
# End to end under Wine: with Korvane.chm beside the program, F1 on the
# startup manager page opens the system's help viewer at that page's topic;
# the viewer closes again and the wizard ends as usual.
#   bash tests/e2e/run_help.sh build/win64/Korvane.exe
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-120}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
build=$(cd "$(dirname "$exe")" && pwd)
# A blank in the folder: the viewer must get the path whole.
APP="$build/e2e/help app"
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
cp "$build/Korvane.chm" "$APP/Korvane.chm" 2>/dev/null
e2e_begin help_viewer "$APP/Korvane.exe"
TITLE="Korvane Demo"
# The viewer's title is the one the help project gives.
readonly VIEWER="Korvane Help"

help_file_there() { [ -s "$APP/Korvane.chm" ] || { E2E_WHY="no Korvane.chm beside $exe"; return 1; }; }

# The viewer was asked for the page's own topic, not the file's start page.
viewer_at_topic() {
  local waited=0
  while [ "$waited" -lt 50 ]; do
    ps -eo args= | grep -v grep | grep -qiF "Korvane.chm::/$1" && return 0
    sleep 0.2
    waited=$((waited + 1))
  done
  E2E_WHY="no help viewer started with Korvane.chm::/$1 ($(ps -eo args= | grep -i 'hh\.exe' | grep -v grep | head -n 1))"
  return 1
}

viewer_closed() {
  local waited=0
  while timeout 5 xdotool search --onlyvisible --name "^$VIEWER\$" >/dev/null 2>&1; do
    if [ "$waited" -ge 50 ]; then
      E2E_WHY="the viewer is still open"
      return 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
}

e2e_case "help file beside the program" help_file_there
e2e_start
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
e2e_case "startup page appears" window_sized 500 500 20
sleep 1
e2e_key F1
e2e_case "help viewer appears" e2e_wait_window "$VIEWER" 30
e2e_case "viewer opened at the startup page's topic" viewer_at_topic startup.htm
sleep 1
e2e_shot help >/dev/null
# Alt+F4 in the viewer: Wine closes it itself, no window manager needed.
timeout 5 xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null
e2e_key alt+F4
e2e_case "help viewer closes" viewer_closed

TITLE="Korvane Demo"
e2e_case "startup page still there" window_sized 500 500 10
e2e_close_wizard
e2e_finish
