#!/usr/bin/env bash
# End-to-end run of the renderer: tests/e2e/ui_smoke.exe on the X display under
# Wine, driven with the mouse and keyboard, checked on the screen.
#   bash tests/e2e/run_ui_smoke.sh build/win64/tests/ui_smoke.exe
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
e2e_need_display "$@"
e2e_begin ui_smoke "${1:-}"
e2e_start

# The window's layout, as ui_smoke.cpp builds it.
readonly W=330 H=170
readonly WINDOW=F0F0F0 STRIP=E2D6E8 PLUM=663366
L=0 T=0

window_shown() {
  e2e_wait_output '^shown -?[0-9]+ -?[0-9]+' 30 || return 1
  read -r _ L T <<<"$(e2e_last_output '^shown ')"
  e2e_wait_window "Korvane UI smoke" 10
}

# expect_pixel FILE X Y COLOUR [not]: one screen pixel against a colour.
expect_pixel() {
  local got
  got=$(e2e_pixel "$1" "$2" "$3")
  if [ "${5:-}" = not ]; then
    [ -n "$got" ] && [ "$got" != "$4" ] && return 0
    E2E_WHY="pixel ($2, $3) is $got, expected anything but $4"
  else
    [ "$got" = "$4" ] && return 0
    E2E_WHY="pixel ($2, $3) is ${got:-unreadable}, expected $4"
  fi
  return 1
}

corners_cut() {
  local shot=$1 x0=$2 y0=$3 x y outside
  outside=$(e2e_pixel "$shot" $((x0 - 4)) $((y0 - 4)))
  for x in $x0 $((x0 + W - 1)); do
    for y in $y0 $((y0 + H - 1)); do
      expect_pixel "$shot" "$x" "$y" FFFFFF not || return 1
      expect_pixel "$shot" "$x" "$y" "$outside" || return 1
    done
  done
}

window_painted() {
  local shot=$1 x0=$2 y0=$3
  expect_pixel "$shot" $((x0 + 300)) $((y0 + 120)) $WINDOW &&
    expect_pixel "$shot" $((x0 + 300)) $((y0 + 20)) $STRIP &&
    expect_pixel "$shot" $((x0 + W / 2)) $((y0 + 1)) $PLUM
}

e2e_case "window appears" window_shown || e2e_finish
echo "window at $L,$T (X window $E2E_WINDOW)"
sleep 0.5
before=$(e2e_shot start)
e2e_case "corners are cut by the region" corners_cut "$before" "$L" "$T"
e2e_case "background, title strip and outline are painted" window_painted "$before" "$L" "$T"
e2e_case "state bar starts empty" expect_pixel "$before" $((L + 165)) $((T + 78)) $WINDOW

# The label button: a click toggles the state, and the window repaints.
toggled() {
  e2e_click $((L + 165)) $((T + 107)) || return 1
  e2e_wait_output '^state on' 10 || return 1
  sleep 0.3
  local after
  after=$(e2e_shot toggled) || return 1
  expect_pixel "$after" $((L + 165)) $((T + 78)) $PLUM || return 1
  if [ "$(e2e_region_sum "$before" $((L + 20)) $((T + 50)) 290 20)" = \
       "$(e2e_region_sum "$after" $((L + 20)) $((T + 50)) 290 20)" ]; then
    E2E_WHY="the state text looks the same after the click"
    return 1
  fi
}
e2e_case "clicking the label button toggles and repaints" toggled

checked() {
  e2e_click $((L + 27)) $((T + 146)) || return 1
  e2e_wait_output '^check 1' 10
}
e2e_case "the check box reports a click" checked

# Dragging: the top 40 pixels move the window, the rest does not.
dragged() {
  e2e_drag $((L + 250)) $((T + 20)) $((L + 310)) $((T + 60)) || return 1
  e2e_wait_output "^position $((L + 60)) $((T + 40))\$" 10 || return 1
  L=$((L + 60))
  T=$((T + 40))
  sleep 0.3
  local moved
  moved=$(e2e_shot dragged) || return 1
  corners_cut "$moved" "$L" "$T" && window_painted "$moved" "$L" "$T"
}
e2e_case "the title strip drags the window" dragged

not_dragged() {
  local lines
  lines=$(grep -c '^position' "$E2E_LOG")
  e2e_drag $((L + 300)) $((T + 45)) $((L + 340)) $((T + 85)) || return 1
  sleep 0.6
  if [ "$(grep -c '^position' "$E2E_LOG")" != "$lines" ]; then
    E2E_WHY="the window moved: $(e2e_last_output '^position')"
    return 1
  fi
}
e2e_case "below the strip nothing drags" not_dragged

# Esc reaches the form even while the check box has the focus.
closed() {
  e2e_key Escape || return 1
  e2e_wait_output '^closed' 10 || return 1
  e2e_wait_exit 10 || return 1
  [ "$E2E_EXIT" -eq 0 ] || { E2E_WHY="exit code $E2E_EXIT"; return 1; }
}
e2e_case "Esc closes the window and the program ends" closed

e2e_finish
