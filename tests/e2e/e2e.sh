# End-to-end helpers, sourced by tests/e2e/run_*.sh: start one Windows GUI
# program under Wine on the current X display, drive it with xdotool, read the
# screen with ImageMagick, and write a JUnit-style report that the run summary
# counts like the GoogleTest ones.
#
#   source "$(dirname "$0")/e2e.sh"
#   e2e_begin ui_smoke "$exe"        # report name (= the CTest test name), program
#   e2e_start                        # program output goes to $E2E_LOG
#                                    # (e2e_prefix alone: only the Wine prefix)
#   e2e_case "window appears" e2e_wait_output '^shown ' 20
#   shot=$(e2e_shot after-click)     # build/win64/screenshots/ui_smoke-after-click.png
#   [ "$(e2e_pixel "$shot" 10 10)" = F0F0F0 ]
#   e2e_click 400 300; e2e_key Escape
#   e2e_finish                       # writes the report, stops Wine, sets the exit code
#
# Every wait has a timeout, and the whole run is cut off after E2E_LIMIT
# seconds (default 60). A failed case prints "FAIL: name: why" and the script
# goes on, so one run reports every case; e2e_finish exits non-zero if any failed.

E2E_ROOT=${E2E_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_LIMIT=${E2E_LIMIT:-60}
E2E_CASES=()
E2E_FAILED=0
E2E_WHY=""
E2E_PID=""
E2E_WATCHDOG=""
E2E_DONE=0

# Runs the calling script again on its own Xvfb when there is no display.
e2e_need_display() {
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
  fi
}

# e2e_begin NAME EXE: the report's name and the program to run.
e2e_begin() {
  E2E_NAME=$1
  E2E_EXE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  # The build folder is the one above the program that holds CMakeCache.txt.
  local dir
  dir=$(dirname "$E2E_EXE")
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  E2E_BUILD=${E2E_BUILD:-$dir}
  [ "$E2E_BUILD" = / ] && E2E_BUILD=$E2E_ROOT/build/win64
  E2E_REPORT=$E2E_BUILD/test-results/$E2E_NAME.xml
  E2E_SHOTS=$E2E_BUILD/screenshots
  E2E_WORK=$E2E_BUILD/e2e/$E2E_NAME
  E2E_LOG=$E2E_WORK/output.log
  rm -rf "$E2E_WORK"
  mkdir -p "$E2E_WORK" "$E2E_SHOTS" "$(dirname "$E2E_REPORT")"
  trap e2e__on_exit EXIT
  trap e2e__on_timeout USR1
  if [ ! -f "$E2E_EXE" ]; then
    e2e__record "program exists" fail "no file $E2E_EXE"
    e2e_finish
  fi
  if [ -z "${DISPLAY:-}" ]; then
    e2e__record "display" fail "no X display (run under xvfb-run, or call e2e_need_display)"
    e2e_finish
  fi
}

# A fresh copy of the test prefix in $WINEPREFIX, a persistent wineserver, and
# the watchdog that ends the test at its time limit.
e2e_prefix() {
  source "$E2E_ROOT/scripts/wine-env.sh"
  if ! wine_template; then
    e2e__record "wine prefix" fail "could not make the template prefix"
    e2e_finish
  fi
  export WINEPREFIX
  WINEPREFIX=$(wine_group_prefix "e2e-$E2E_NAME")
  # The watchdog's sleep must not hold the test runner's output pipe open.
  (
    sleep "$E2E_LIMIT" &
    echo $! >"$E2E_WORK/watchdog.pid"
    wait $! && kill -USR1 $$
  ) >/dev/null 2>&1 &
  E2E_WATCHDOG=$!
  wineserver -p >/dev/null 2>&1
}

# Starts the program (arguments are passed on) in a fresh prefix (e2e_prefix);
# its stdout and stderr go to $E2E_LOG.
e2e_start() {
  e2e_prefix
  # A prefix made before the template learnt it: Xvfb has no window manager.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$E2E_WORK/reg.log" 2>&1
  # Output to a file, never a pipe: Wine's helper processes inherit it and
  # would keep a pipe open after the program ends.
  (cd "$(dirname "$E2E_EXE")" && exec wine "$E2E_EXE" "$@") >"$E2E_LOG" 2>&1 &
  E2E_PID=$!
}

e2e_running() { [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; }

# e2e_wait_output REGEX [SECONDS]: waits for a line of the program's output.
e2e_wait_output() {
  local pattern=$1 limit=${2:-20} waited=0
  # Wine's console ends lines with \r\n.
  while ! tr -d '\r' 2>/dev/null <"$E2E_LOG" | grep -Eq -- "$pattern"; do
    if ! e2e_running; then
      E2E_WHY="the program ended without printing /$pattern/"
      return 1
    fi
    if [ "$waited" -ge $((limit * 10)) ]; then
      E2E_WHY="no line /$pattern/ within ${limit}s"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The last line of the program's output that matches REGEX.
e2e_last_output() { tr -d '\r' 2>/dev/null <"$E2E_LOG" | grep -E -- "$1" | tail -n 1; }

# e2e_wait_window TITLE [SECONDS]: sets E2E_WINDOW to the X window of that title.
e2e_wait_window() {
  local title=$1 limit=${2:-20} waited=0
  E2E_WINDOW=""
  while [ -z "$E2E_WINDOW" ]; do
    E2E_WINDOW=$(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$E2E_WINDOW" ] && return 0
    if [ "$waited" -ge $((limit * 5)) ]; then
      E2E_WHY="no visible window titled '$title' within ${limit}s"
      return 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
}

# The caller sets TITLE; window_sized fills WX WY WW WH.
TITLE=${TITLE:-}
WX=0 WY=0 WW=0 WH=0

# window_sized W H [SECONDS]: waits for a visible window titled $TITLE of that
# size and sets WX WY WW WH to its place.
window_sized() {
  local want_w=$1 want_h=$2 limit=${3:-20} waited=0 id
  while [ "$waited" -lt $((limit * 10)) ]; do
    for id in $(timeout 5 xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null); do
      eval "$(timeout 5 xdotool getwindowgeometry --shell "$id" 2>/dev/null |
        sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=\([0-9-]*\)$/G_\1=\2/p')"
      if [ "${G_WIDTH:-0}" = "$want_w" ] && [ "${G_HEIGHT:-0}" = "$want_h" ]; then
        WX=$G_X WY=$G_Y WW=$G_WIDTH WH=$G_HEIGHT
        return 0
      fi
    done
    sleep 0.1
    waited=$((waited + 1))
  done
  E2E_WHY="no visible ${want_w}x${want_h} '$TITLE' window within ${limit}s"
  return 1
}

# click_in X Y: a click at a point of the window window_sized found.
click_in() { e2e_click $((WX + $1)) $((WY + $2)); }
# click_button LEFT TOP: the middle of a 120x30 skinned button placed there.
click_button() { click_in $(($1 + 60)) $(($2 + 15)); }

# page_title PAGE: sets TITLE to the window title of a wizard page (startup,
# registry, cleaner, tweaks, memory); three pages carry their own.
page_title() {
  case $1 in
    registry) TITLE="Fix registry errors" ;;
    cleaner) TITLE="Clean your PC" ;;
    tweaks) TITLE="Windows tweaks" ;;
    *) TITLE="Korvane Demo" ;;
  esac
}

# e2e_close_wizard: on a wizard page (window_sized found it), the close button,
# Yes to "skip other steps?", then Esc on the feedback window ends the program.
e2e_close_wizard() {
  TITLE="Korvane Demo"
  click_in $((500 - 12 - 17 + 8)) $((12 + 8))
  e2e_case "close question appears" window_sized 330 170 10
  click_button 35 128
  e2e_case "feedback window appears" window_sized 350 330 15
  e2e_key Escape
  e2e_case "program ends" e2e_wait_exit 20
}

# e2e_wait_exit [SECONDS]: waits for the program to end; E2E_EXIT gets its code.
e2e_wait_exit() {
  local limit=${1:-20} waited=0
  while e2e_running; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      E2E_WHY="still running after ${limit}s"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$E2E_PID" 2>/dev/null
  E2E_EXIT=$?
  E2E_PID=""
}

# Input through the X server, as a person would give it.
e2e_move() { timeout 5 xdotool mousemove "$1" "$2" && sleep 0.05; }
e2e_click() { e2e_move "$1" "$2" && sleep 0.1 && timeout 5 xdotool click 1; }
e2e_key() { timeout 5 xdotool key "$@"; }
# e2e_drag X1 Y1 X2 Y2: press at the first point, move in steps, release at the second.
e2e_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  e2e_move "$x1" "$y1" && sleep 0.1
  timeout 5 xdotool mousedown 1 || return 1
  for i in 1 2 3 4 5; do
    e2e_move $((x1 + (x2 - x1) * i / 5)) $((y1 + (y2 - y1) * i / 5))
    sleep 0.05
  done
  sleep 0.1
  timeout 5 xdotool mouseup 1
}

# e2e_shot NAME: a screenshot of the whole screen; prints its path.
e2e_shot() {
  local file=$E2E_SHOTS/$E2E_NAME-$1.png
  timeout 10 import -window root "$file" 2>/dev/null || return 1
  echo "$file"
}

# e2e_pixel FILE X Y: the colour there as RRGGBB.
e2e_pixel() {
  timeout 10 convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr a-f A-F
}

# e2e_region_sum FILE X Y W H: a checksum of an area, to tell whether it changed.
e2e_region_sum() {
  timeout 10 convert "$1" -crop "${4}x${5}+$2+$3" +repage -depth 8 rgb:- 2>/dev/null | md5sum |
    cut -d' ' -f1
}

# e2e_case NAME COMMAND...: one test case; passes when the command succeeds
# (and returns its status). The command may set E2E_WHY to say why it failed.
e2e_case() {
  local name=$1
  shift
  E2E_WHY=""
  if "$@"; then
    e2e__record "$name" pass ""
  else
    e2e__record "$name" fail "${E2E_WHY:-$* failed}"
    return 1
  fi
}

e2e__record() {
  E2E_CASES+=("$2|$1|$3")
  if [ "$2" = pass ]; then
    echo "PASS: $1"
  else
    echo "FAIL: $1: $3"
    E2E_FAILED=$((E2E_FAILED + 1))
  fi
}

e2e__xml() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }

e2e__write_report() {
  local total=${#E2E_CASES[@]} entry status name why
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites tests=\"$total\" failures=\"$E2E_FAILED\" name=\"$E2E_NAME\">"
    echo "  <testsuite name=\"$E2E_NAME\" tests=\"$total\" failures=\"$E2E_FAILED\">"
    for entry in "${E2E_CASES[@]}"; do
      IFS='|' read -r status name why <<<"$entry"
      if [ "$status" = pass ]; then
        echo "    <testcase name=\"$(e2e__xml "$name")\" classname=\"$E2E_NAME\"/>"
      else
        echo "    <testcase name=\"$(e2e__xml "$name")\" classname=\"$E2E_NAME\">"
        echo "      <failure message=\"$(e2e__xml "$why")\"/>"
        echo "    </testcase>"
      fi
    done
    echo "  </testsuite>"
    echo "</testsuites>"
  } >"$E2E_REPORT"
}

e2e__stop() {
  if [ -n "$E2E_WATCHDOG" ]; then
    [ -f "$E2E_WORK/watchdog.pid" ] && kill "$(cat "$E2E_WORK/watchdog.pid")" 2>/dev/null
    kill "$E2E_WATCHDOG" 2>/dev/null
  fi
  E2E_WATCHDOG=""
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null
    timeout 10 wineserver -w 2>/dev/null
  fi
  [ -n "$E2E_PID" ] && wait "$E2E_PID" 2>/dev/null
  E2E_PID=""
  if [ -n "${WINEPREFIX:-}" ] && declare -F wine_drop_prefix >/dev/null; then
    wine_drop_prefix "$WINEPREFIX"
  fi
}

# Writes the report, stops Wine and ends the script: 0 when every case passed.
e2e_finish() {
  E2E_DONE=1
  e2e__stop
  [ ${#E2E_CASES[@]} -eq 0 ] && e2e__record "any case" fail "the script recorded no case"
  e2e__write_report
  if [ -s "$E2E_LOG" ] && [ "$E2E_FAILED" -gt 0 ]; then
    echo "--- program output ($E2E_LOG) ---"
    tail -n 40 "$E2E_LOG"
  fi
  echo "$E2E_NAME: $(( ${#E2E_CASES[@]} - E2E_FAILED )) passed, $E2E_FAILED failed"
  trap - EXIT USR1
  [ "$E2E_FAILED" -eq 0 ]
  exit $?
}

e2e__on_timeout() {
  E2E_WATCHDOG=""
  e2e__record "time limit" fail "the run took longer than ${E2E_LIMIT}s"
  e2e_finish
}

e2e__on_exit() {
  [ "$E2E_DONE" -eq 1 ] && return
  e2e__record "script end" fail "the script ended before e2e_finish"
  e2e_finish
}
