#!/usr/bin/env bash
# End to end under Wine: the wizard up to the memory page; a boost, then the two
# switches that start and close the real booster and write and delete its Run
# value.
#   bash tests/e2e/run_memory_page.sh build/win64/tests/capped_korvane.exe \
#     build/win64/tests/booster_probe.exe
# The program is Korvane.exe told of 1 GiB of memory (tests/e2e/capped_korvane.cpp):
# the boost commits 80% of what it is told, and Wine reports the host's memory
# with no commit cap a test could set.
set -uo pipefail
E2E_LIMIT=${E2E_LIMIT:-210}
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
# The test build lies in tests/ below the build folder, beside the booster's.
build=$(cd "$(dirname "$exe")/.." && pwd)
PROBE=$(cd "$(dirname "${2:-.}")" && pwd)/$(basename "${2:-booster_probe.exe}")
APP=$build/e2e/memory-page-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
cp "$build/KorvaneBooster.exe" "$APP/"
e2e_begin memory_page "$APP/Korvane.exe"

readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
TITLE="Korvane Demo"

boosters() { timeout 20 wine "$PROBE" windows 2>/dev/null | tr -d '\r' | cut -d' ' -f1; }
booster_count() {  # booster_count N: waits until N booster windows exist
  local waited=0
  while [ "$(boosters)" != "$1" ] && [ "$waited" -lt 20 ]; do sleep 0.5; waited=$((waited + 1)); done
  [ "$(boosters)" = "$1" ] || { E2E_WHY="$(boosters) booster windows, not $1"; return 1; }
}
run_value() {  # run_value yes|no
  local got
  got=$(wine reg query "$RUN_KEY" /v KorvaneBooster 2>/dev/null | tr -d '\r' | grep KorvaneBooster)
  if [ "$1" = no ]; then
    [ -z "$got" ] || { E2E_WHY="the Run value is still there: $got"; return 1; }
    return 0
  fi
  case "$got" in
    *'"'*'\memory-page-app\KorvaneBooster.exe"') ;;
    *) E2E_WHY="the Run value reads '$got'"; return 1 ;;
  esac
}

e2e_start
e2e_case "welcome page appears" window_sized 594 590 40
sleep 0.5
e2e_key Return
for title in "Korvane Demo" "Fix registry errors" "Clean your PC" "Windows tweaks"; do
  TITLE=$title
  e2e_case "page '$title' appears" window_sized 500 500 15
  sleep 0.5
  click_button 370 455  # Next
  sleep 0.8
done
TITLE="Korvane Demo"
e2e_case "memory page appears" window_sized 500 500 15
e2e_case "no booster runs yet" booster_count 0
sleep 0.5
# The boost: the result line below the bars appears when it is done.
result_line() { e2e_region_sum "$1" $((WX + 58)) $((WY + 240)) 378 16; }
before=$(result_line "$(e2e_shot memory-page-before-boost)")
boosted() {
  local waited=0
  while [ "$(result_line "$(e2e_shot memory-page-after-boost)")" = "$before" ]; do
    [ "$waited" -ge 60 ] && { E2E_WHY="no result line within 60 s"; return 1; }
    sleep 1
    waited=$((waited + 1))
  done
}
click_in $((58 + 40)) $((198 + 8))  # "Defragment memory!"
e2e_case "the boost ends with its result" boosted
sleep 0.5
click_in 120 320  # "Run Turbix!"
e2e_case "the run link starts the booster" booster_count 1
click_in 120 376  # "Add Turbix to startup list!"
sleep 1
e2e_case "the autostart link writes the Run value" run_value yes
sleep 0.5
e2e_shot memory-page-booster-on >/dev/null
click_in 120 376  # "Remove Turbix from stastup list!"
sleep 1
e2e_case "and deletes it again" run_value no
click_in 120 320  # "Disable Turbix !"
e2e_case "the disable link closes the booster" booster_count 0
sleep 0.5
e2e_shot memory-page >/dev/null

click_button 370 455  # Next: on to the schedule and the results
e2e_case "schedule window appears" window_sized 350 330 15
e2e_key Escape
sleep 0.5
e2e_case "results window appears" window_sized 350 330 15
e2e_key Escape
e2e_case "feedback window appears" window_sized 350 330 15
e2e_key Escape
e2e_case "program ends" e2e_wait_exit 20

e2e_finish
