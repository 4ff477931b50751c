#!/usr/bin/env bash
# The program in each of its six languages: the "Language" setting is set
# before each start, and every window of the wizard is photographed on the way
# (build/win64/screenshots/languages-welcome-German.png, -startup-, -registry-,
# -cleaner-, -tweaks-, -memory-, -schedule-, -results-, -feedback-); a
# translated welcome page must differ from the English one where its texts are.
#   bash tests/e2e/run_languages.sh build/win64/Korvane.exe
set -u
E2E_LIMIT=${E2E_LIMIT:-600}
source "$(dirname "$0")/e2e.sh"
e2e_need_display "$@"

exe=${1:-}
build=$(cd "$(dirname "$exe")" && pwd)
APP=$build/e2e/languages-app
rm -rf "$APP"
mkdir -p "$APP"
cp "$exe" "$APP/Korvane.exe"
cp "$build"/*.ini "$APP/"
cp "$build"/StopAPI4.dll "$APP/" 2>/dev/null || true
e2e_begin languages "$APP/Korvane.exe"
TITLE="Korvane Demo"

texts_differ() {
  [ "$1" != "$2" ] || { E2E_WHY="the welcome texts look as in English"; return 1; }
}

e2e_prefix
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$E2E_WORK/reg.log" 2>&1
number=0
english=""
for language in English German French Spanish Italian Portuguese; do
  number=$((number + 1))
  wine reg add 'HKCU\Software\Trenvik\Korvane Demo' /v Language /t REG_DWORD /d "$number" /f \
    >>"$E2E_WORK/reg.log" 2>&1
  # The Program folder is the working folder: the Language files lie there.
  (cd "$APP" && exec wine "$E2E_EXE") >"$E2E_LOG" 2>&1 &
  E2E_PID=$!
  e2e_case "$language: welcome page appears" window_sized 594 590 40
  sleep 1
  shot=$(e2e_shot "welcome-$language")
  sum=$(e2e_region_sum "$shot" $((WX + 40)) $((WY + 52)) 420 76)
  if [ -z "$english" ]; then
    english=$sum
  else
    e2e_case "$language: welcome texts are translated" texts_differ "$english" "$sum"
  fi
  e2e_key Return
  # Every page with Next, then the schedule, results and feedback windows with
  # Esc. The pages' window titles are the program's own in every language.
  for page in startup registry cleaner tweaks memory; do
    page_title "$page"
    e2e_case "$language: $page page appears" window_sized 500 500 20
    sleep 1.5
    e2e_shot "$page-$language" >/dev/null
    click_button 370 455  # Next
    sleep 0.5
  done
  TITLE="Korvane Demo"
  for window in schedule results feedback; do
    e2e_case "$language: $window window appears" window_sized 350 330 15
    sleep 0.5
    e2e_shot "$window-$language" >/dev/null
    e2e_key Escape
    sleep 0.8  # the next window has the same size
  done
  e2e_case "$language: program ends" e2e_wait_exit 20
done
e2e_finish
